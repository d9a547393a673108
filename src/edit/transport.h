// Edit mode's transport over the music player: pause and resume with the picture held still, seeks
// by beats, bars, sections and to the start, and a loop between two marks. Every seek moves the
// music and the clock together, so what is heard and what is seen stay in sync. At the end of the
// music it pauses there instead of ending the program. Main thread only.
#pragma once

#include <string>
#include <vector>

class Player;

class Transport {
  public:
    struct Section {
        double seconds; // a row's start: sections begin on rows, and the nearest one is taken
        std::string name;
    };

    explicit Transport(Player& player);

    void setPlayer(Player& player);                // after a reload of the music: same time, same state
    void setSections(std::vector<Section> sorted); // by time; an empty list pages by 8 bars
    void update();                                 // once per frame: holds still at the end of the music

    double getTime() const; // the time to show: the player's clock, or the time it was paused at
    long getRow() const;    // the row playing at that time
    bool isPaused() const { return paused; }
    float getLength() const;

    // Every seek lands on its time exactly (clamped to the music): the time shown, the row the
    // tracks are evaluated at and the first sample frame played are never before it.
    void togglePause();
    void seek(double seconds);
    void seekRow(long row);     // to the row's start (rowStart), so that row is the one shown
    void seekBeats(int beats);  // from the playing row, by whole beats (negative: back), to a row's start
    void stepRows(int rows);    // from the playing row, by rows (negative: back), to a row's start
    void nextSection();         // the next section's start, or 8 bars on
    void previousSection();     // the start of the current section, or of the one before when the
                                // playhead stands within a beat of its start; or 8 bars back
    void setLoopStart();       // at the playhead
    void setLoopEnd();
    void toggleLoop();         // on only with a start before the end
    bool isLooping() const { return looping; }
    double getLoopStart() const { return loopStart; }
    double getLoopEnd() const { return loopEnd; }
    const std::string& sectionAt(double seconds) const; // "" before the first section
    // A loop as a kept layout gives it: marks and state together, on only with start before end.
    void restoreLoop(double start, double end, bool on);
    // A loop between two times given in either order, turned on; one of no length turns looping off.
    void setLoop(double startSeconds, double endSeconds);

    // Bookmarks, slots 1 to BOOKMARKS, each a row; the session's, never the script's. A slot out of
    // that range holds nothing and takes nothing.
    static constexpr int BOOKMARKS = 9;
    void setBookmark(int slot);           // at the playing row
    void putBookmark(int slot, long row); // as a kept layout gives it; a negative row clears it
    bool jumpToBookmark(int slot);        // to its row's start; false (not moving) when it holds none
    long getBookmark(int slot) const;     // its row, -1 for none

  private:
    struct Mark {
        long row;
        std::string name;
    };

    void applyLoop();

    Player* player;
    bool paused = false;
    double pausedAt = 0.0;
    std::vector<Mark> sections; // on rows, by row
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool looping = false;
    long bookmarks[BOOKMARKS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
