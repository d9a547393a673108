/*
 * Holds the table of edit mode's keys and mouse gestures as plain text and draws it as a
 * two-column ImGui window over the picture. The drawing walks the table from top to bottom each
 * time it is called, so the order of the rows is the order on screen. Nothing here remembers
 * whether the help is open: EditSession flips that flag in routeKey and calls the drawing from
 * drawOverlay, after the timeline and before the overlay's frame ends. The texts are not tied to
 * the key handling either, so a changed binding needs its row changed by hand.
 */
#include "key_help.h"

#include <imgui.h>

#include <algorithm>

// The list is a function-local static: built on the first call, then handed out by reference, so a
// caller may keep the reference and drawing every frame copies nothing. Each row pairs the key or
// gesture with what it does, and both go to a "%s" in drawKeyHelp, so they must be C strings that
// live as long as the list, as literals do.
const std::vector<KeyHelpRow>& keyHelpRows() {
    // One row a line of the README's tables, word for word: a test holds the two together.
    static const std::vector<KeyHelpRow> rows{
        {"Space", "pause and resume, music and picture together"},
        {"Left / Right", "one beat back / on (with Shift: one bar)"},
        {"Alt+Left / Alt+Right", "one row back / on, paused or playing"},
        {"Page Up / Page Down", "the previous / next section of the script (8 bars without sections)"},
        {"Home", "the start"},
        {"[ / ]", "the loop's start / end at the playhead"},
        {"L", "looping on and off"},
        {"Ctrl+1 to Ctrl+9", "a bookmark at the playhead's row, nine in all, kept with the window's layout, not in "
                             "the script"},
        {"Alt+1 to Alt+9", "go to that bookmark"},
        {"H", "the overlay on and off"},
        {"Escape", "quit (refused once while unsaved edits can be kept nowhere, below)"},
        {"F1 or ?", "every key and mouse gesture of edit mode, this table, on and off"},
        {"T", "the timeline on and off"},
        {"click a key", "select it (Shift or Ctrl: add to the selection; Ctrl on a selected key: drop it)"},
        {"drag over empty lane space",
         "a rubber band: selects the keys of the lanes and rows it covers (Shift or Ctrl: adds them)"},
        {"drag a key",
         "sideways: move the selected keys by rows (with Alt the key under the mouse lands on a beat); up "
         "and down: change their values, in steps that suit the track. Keys never cross or share a row"},
        {"drag in the curve view",
         "on empty space, a rubber band over rows and values; on a key, the selected keys move in time and "
         "value at once (snapped to rows, to beats with Alt; Shift keeps to the axis the drag mostly goes)"},
        {"right-drag a key (lanes or curve)",
         "scale the selection: sideways in time around the playhead, up and down in value around the keys' "
         "mean (with Ctrl around zero), Shift keeping to one axis. Scaled keys landing on one row leave one: "
         "a scaled key wins over one that stayed"},
        {"drag the selection's box",
         "inside it: move the selected keys as a key drag does; by a handle on its left or right edge (in "
         "the curve view also its top, bottom and corners, in value): scale them around the opposite edge, "
         "snapped as the other drags (rows, beats with Alt, the track's value steps), keys landing on one "
         "row leaving one as with S; one undo step. An edge scales only two or more keys spanning rows (or "
         "values)"},
        {"S",
         "type a scale for the selection: TIME [VALUE [AROUND]], e.g. 2 (twice as long from the playhead) or "
         "1 0.5 0 (values halved towards zero); VALUE turns around the mean when AROUND is left out"},
        {"hover a key", "its row, BAR:BEAT:ROW, value and interpolation"},
        {"Alt+click a track's name", "add its curve to the curve view, in a colour of its own with its name "
                                     "in it, or take it away; only the chosen track's keys are edited there"},
        {"N",
         "the curve view's curves on one shared scale, or each on its own range (its corner says which)"},
        {"hover the curve view",
         "the row, BAR:BEAT:ROW, time and value under the pointer (on the chosen curve's scale)"},
        {"drag the strip below the curve view",
         "make the curve view taller or shorter; the lanes below give or take the room"},
        {"F", "fit the view to the selected keys, or to all keys"},
        {". / ,", "go to the next / previous key of the chosen track"},
        {"filter (beside the curve)",
         "show only the lanes whose names hold every word typed, in any case (sun g finds sky:sun.g)"},
        {"right-click a track's name",
         "rename it (Enter; its track file follows on save) or delete it, one undo step each; mute or solo "
         "it or its group: a silenced track plays as a track without keys, in this window only, never saved, "
         "and is hatched in its lane"},
        {"drag a section marker or its name on the ruler",
         "move the section (Alt: onto a beat); a click on its name goes to its start"},
        {"Shift+drag along the ruler",
         "set the loop from where the drag begins to where it ends and turn looping on (snapped to rows, "
         "to beats with Alt); the loop shows as a green band on the ruler, dim while looping is off"},
        {"drag an end of the loop on the ruler",
         "move that end (Alt: onto a beat); looping stays on or off as it was"},
        {"click a bookmark's flag on the ruler",
         "go to that bookmark (its numbered flag, blue, on the ruler)"},
        {"hover empty lane space", "the row, BAR:BEAT:ROW and seconds under the pointer, beside it"},
        {"right-click the ruler", "a new section there, or the one under the pointer renamed or deleted; "
                                  "written back in the script's own layout, in row order"},
        {"I", "a key at the playhead on the chosen track, with the curve's value there (a track the demo "
              "reads but the script lacks is added first; so does \"add track\" under the lanes)"},
        {"R", "arm or disarm the chosen track for recording (several may be armed): a red mark and a fader "
              "show in its name column"},
        {"Shift+R",
         "switch recording between touch (the default: a take lasts while a value is held) and latch (from "
         "the first touch until the music pauses) for the session; the status line says which"},
        {"drag an armed track's fader",
         "hold a value: the track plays it at once, and while the music plays every row passed is recorded. "
         "A take becomes the fewest keys within the track's value step, in place of the keys on its rows, "
         "one undo step; with the loop on, one take a pass and never a key outside the loop"},
        {"Up / Down", "on the chosen armed track, hold its value a step higher / lower (the step of its "
                      "drags), and a step more for every row played while held"},
        {"Delete", "remove the selected keys"},
        {"1 2 3 4", "step, linear, smooth, ramp for the selected keys"},
        {"Enter", "type an exact value for the selected keys (Enter sets it; an empty field leaves them as "
                  "they are; Escape still quits, keeping the edits in the recovery file)"},
        {"Ctrl+C / Ctrl+V", "copy the selected keys; paste them at the playhead onto the chosen track (keys "
                            "of several tracks land on the lanes below it)"},
        {"Ctrl+Z / Ctrl+Shift+Z", "undo / redo (Ctrl+Y too); a whole drag is one step, 1000 steps are kept"},
        {"U", "the undo history on and off: every step by name with the keys it changed; a click on one "
              "undoes or redoes to it"},
        {"Ctrl+S", "save the script"},
        {"Ctrl+R", "take the script from disk: one step, which Ctrl+Z undoes to get the window's edits back"},
        {"Ctrl+O", "load the recovery file an earlier session left, as unsaved edits (Ctrl+Z undoes)"},
        {"wheel, + / -",
         "zoom around the mouse; Shift+wheel scrolls in time; the wheel over the names scrolls the list"},
        {"drag the bar above the timeline",
         "make the timeline taller or shorter; the picture fits into the space above it"},
    };
    return rows;
}

// Needs an ImGui frame already begun, since it only submits widgets to it. Sizes are those of the
// whole surface, not of the picture area above the timeline, so the help may cover the timeline as
// well.
void drawKeyHelp(float surfaceWidth, float surfaceHeight) {
    // Leaves 8 units free at each side and stops growing at 900. A surface 1280 wide gives
    // min(1264, 900) = 900 and a left edge at (1280 - 900) / 2 = 190; one 800 wide gives 784 and a
    // left edge at 8.
    const float width = std::min(surfaceWidth - 16.0f, 900.0f);
    ImGui::SetNextWindowPos(ImVec2((surfaceWidth - width) * 0.5f, 8.0f));
    // Position and size carry no condition, so they are set again each frame and the help follows
    // a resized window. A surface 720 high gives 704. Below 76 the floor of 60 takes over, and on
    // a very low surface the help then runs past the bottom edge.
    ImGui::SetNextWindowSize(ImVec2(width, std::max(surfaceHeight - 16.0f, 60.0f)));
    ImGui::SetNextWindowBgAlpha(0.92f);
    // ImGui takes the window's identity from "###help" alone, so the visible title can be reworded
    // without the window losing its state, such as its scroll position. The null pointer means no
    // close button: the help closes through the key that opened it. Scrolling is not switched off,
    // which is how rows beyond the window's height are reached.
    ImGui::Begin("keys and mouse (F1 or ? closes)###help", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    // BeginTable returns false when the table would not be visible, and EndTable may be called
    // only after it returned true; that is why EndTable sits inside this block while End stands
    // outside it.
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        // The key column takes three tenths of the width but at most 230: a 900 wide window would
        // give 270 and gets 230, a 600 wide one gets 180. The other column stretches over what is
        // left.
        ImGui::TableSetupColumn("key or mouse", ImGuiTableColumnFlags_WidthFixed,
                                std::min(width * 0.3f, 230.0f));
        ImGui::TableSetupColumn("does", ImGuiTableColumnFlags_WidthStretch);
        // The header takes its labels from the columns set up above, so it must come after both of
        // them. No row is frozen, so it scrolls away with the rest.
        ImGui::TableHeadersRow();
        for (const KeyHelpRow& row : keyHelpRows()) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // The text goes in as an argument, not as the format, so a percent sign in a row would
            // be shown as it is. Wrapping at the column's edge lets long rows take several lines,
            // and the row grows to its taller cell.
            ImGui::TextWrapped("%s", row.keys);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextWrapped("%s", row.does);
        }
        ImGui::EndTable();
    }
    // Every Begin needs its End, whatever Begin returned, even when the window is clipped away;
    // its result can therefore be ignored above.
    ImGui::End();
}
