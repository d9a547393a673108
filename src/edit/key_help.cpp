#include "key_help.h"

#include <imgui.h>

#include <algorithm>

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
        {"S",
         "type a scale for the selection: TIME [VALUE [AROUND]], e.g. 2 (twice as long from the playhead) or "
         "1 0.5 0 (values halved towards zero); VALUE turns around the mean when AROUND is left out"},
        {"hover a key", "its row, BAR:BEAT:ROW, value and interpolation"},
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
        {"Delete", "remove the selected keys"},
        {"1 2 3 4", "step, linear, smooth, ramp for the selected keys"},
        {"Enter", "type an exact value for the selected keys (Enter sets it; an empty field leaves them as "
                  "they are; Escape still quits, keeping the edits in the recovery file)"},
        {"Ctrl+C / Ctrl+V", "copy the selected keys; paste them at the playhead onto the chosen track (keys "
                            "of several tracks land on the lanes below it)"},
        {"Ctrl+Z / Ctrl+Shift+Z", "undo / redo (Ctrl+Y too); a whole drag is one step, 1000 steps are kept"},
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

void drawKeyHelp(float surfaceWidth, float surfaceHeight) {
    const float width = std::min(surfaceWidth - 16.0f, 900.0f);
    ImGui::SetNextWindowPos(ImVec2((surfaceWidth - width) * 0.5f, 8.0f));
    ImGui::SetNextWindowSize(ImVec2(width, std::max(surfaceHeight - 16.0f, 60.0f)));
    ImGui::SetNextWindowBgAlpha(0.92f);
    ImGui::Begin("keys and mouse (F1 or ? closes)###help", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        ImGui::TableSetupColumn("key or mouse", ImGuiTableColumnFlags_WidthFixed,
                                std::min(width * 0.3f, 230.0f));
        ImGui::TableSetupColumn("does", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (const KeyHelpRow& row : keyHelpRows()) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextWrapped("%s", row.keys);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextWrapped("%s", row.does);
        }
        ImGui::EndTable();
    }
    ImGui::End();
}
