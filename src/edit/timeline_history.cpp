#include "timeline_history.h"

#include "timeline_gestures.h"
#include "timeline_layout.h"
#include "timeline_state.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

std::string historyLabel(const std::string& name, int keys) {
    if (keys == 0)
        return name;
    return name + " (" + std::to_string(keys) + (keys == 1 ? " key)" : " keys)");
}

void drawHistory(TimelineState& s) {
    const std::vector<ScriptDocument::Step> done = s.document.undoSteps();
    const std::vector<ScriptDocument::Step> undone = s.document.redoSteps();
    // Over the picture's top right corner, above the panel, so that it hides no lane.
    const ImGuiIO& io = ImGui::GetIO();
    const float width = std::min(HISTORY_WIDTH, io.DisplaySize.x);
    const float height = std::max(static_cast<float>(s.layout.splitterTop) - 2.0f * HISTORY_MARGIN,
                                  static_cast<float>(TimelineMeasure::TITLE + 2 * TimelineMeasure::LINE));
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - width - HISTORY_MARGIN, HISTORY_MARGIN));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::SetNextWindowBgAlpha(0.9f);
    ImGui::Begin("undo history (U closes)###history", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    // Entry 0 is the text before the oldest step kept; entry k the text after step k.
    const size_t now = done.size();
    size_t clicked = now;
    const size_t total = done.size() + undone.size();
    for (size_t entry = 0; entry <= total; entry++) {
        std::string label;
        if (entry == 0)
            label = "as loaded";
        else if (entry <= done.size())
            label = historyLabel(done[entry - 1].name, done[entry - 1].keys);
        else
            label = historyLabel(undone[entry - 1 - done.size()].name, undone[entry - 1 - done.size()].keys);
        if (entry > now)
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        if (ImGui::Selectable((label + "###step" + std::to_string(entry)).c_str(), entry == now))
            clicked = entry;
        if (entry > now)
            ImGui::PopStyleColor();
        if (entry == now && s.historyFollows)
            ImGui::SetScrollHereY(0.5f);
    }
    // The list keeps the current step in sight when the history moves, not while it is scrolled.
    s.historyFollows = s.historyRevision != s.document.getRevision();
    s.historyRevision = s.document.getRevision();
    ImGui::End();
    if (clicked != now) {
        endKeyDrag(s);
        s.document.goToStep(clicked);
    }
}
