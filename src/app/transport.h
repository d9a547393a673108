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
        double seconds;
        std::string name;
    };

    explicit Transport(Player& player);

    void setPlayer(Player& player);                // after a reload of the music: same time, same state
    void setSections(std::vector<Section> sorted); // by time; an empty list pages by 8 bars
    void update();                                 // once per frame: holds still at the end of the music

    float getTime() const; // the time to show: the player's clock, or the time it was paused at
    bool isPaused() const { return paused; }
    float getLength() const;

    void togglePause();
    void seek(double seconds); // clamped to the music
    void seekBeats(int beats); // from the playhead, by whole beats (negative: back)
    void nextSection();        // the next section's start, or 8 bars on
    void previousSection();    // the start of the current section, or of the one before when the
                               // playhead stands within a beat of its start; or 8 bars back
    void setLoopStart();       // at the playhead
    void setLoopEnd();
    void toggleLoop();         // on only with a start before the end
    bool isLooping() const { return looping; }
    double getLoopStart() const { return loopStart; }
    double getLoopEnd() const { return loopEnd; }
    const std::string& sectionAt(double seconds) const; // "" before the first section

  private:
    void applyLoop();

    Player* player;
    bool paused = false;
    double pausedAt = 0.0;
    std::vector<Section> sections;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool looping = false;
};
