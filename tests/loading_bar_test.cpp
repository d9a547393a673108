// The loading bar drawn on the window's headless backend, measured in pixels read back from the
// 960 x 540 surface (a pbuffer keeps its picture across the swap).
#include "gl_context.h"
#include "headless_window.h"
#include "loading_bar.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A stretch of one colour along a row or a column: first and last pixel, inclusive.
struct Span {
    char colour; // 'W' white, 'B' black, '?' anything else
    int first, last;
};

char classify(const Rgba& p) {
    if (p[3] != 255) {
        return '?';
    }
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
        return 'W';
    }
    return p[0] == 0 && p[1] == 0 && p[2] == 0 ? 'B' : '?';
}

std::vector<Span> spans(const std::vector<uint8_t>& picture, bool alongRow, int fixed) {
    std::vector<Span> out;
    const int n = alongRow ? TEST_GL_WIDTH : TEST_GL_HEIGHT;
    for (int i = 0; i < n; ++i) {
        const int x = alongRow ? i : fixed;
        const int y = alongRow ? fixed : i;
        const size_t at = (static_cast<size_t>(y) * TEST_GL_WIDTH + x) * 4;
        char c = classify({picture[at], picture[at + 1], picture[at + 2], picture[at + 3]});
        if (out.empty() || out.back().colour != c) {
            out.push_back({c, i, i});
        } else {
            out.back().last = i;
        }
    }
    return out;
}

std::string describe(const std::vector<Span>& rs) {
    std::ostringstream s;
    for (const auto& r : rs) {
        s << r.colour << "[" << r.first << ".." << r.last << "] ";
    }
    return s.str();
}

// Same colours in the same order, every boundary within one pixel of the expected one: the edges of
// the rectangles fall on pixel centres, where the rasteriser's tie rule decides.
void expectSpans(const std::vector<Span>& got, const std::vector<Span>& want, const std::string& where) {
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
        same = got[i].colour == want[i].colour && std::abs(got[i].first - want[i].first) <= 1 &&
               std::abs(got[i].last - want[i].last) <= 1;
    }
    EXPECT_TRUE(same) << where << "\n  got:  " << describe(got) << "\n  want: " << describe(want);
}

using LoadingBarTest = HeadlessWindowTest;

// In pixels, with x = 480 (1 + clip x) and y = 270 (1 + clip y): the frame spans 48..911 by
// 230..309, the inside 58..901 by 238..301, and the fill 0.88 * state of the inside's half-width
// either side of the centre (211.2 pixels at 0.5: 269..690).
struct ProgressCase {
    float state;
    std::vector<Span> middleRow;    // y = 270
    std::vector<Span> middleColumn; // x = 480
};

TEST_F(LoadingBarTest, DrawsFrameInsideAndAFillGrowingFromTheCentre) {
    const std::vector<Span> frameOnlyColumn = {
        {'B', 0, 229}, {'W', 230, 237}, {'B', 238, 301}, {'W', 302, 309}, {'B', 310, 539}};
    const std::vector<Span> filledColumn = {{'B', 0, 229}, {'W', 230, 309}, {'B', 310, 539}};
    const std::vector<Span> halfRow = {{'B', 0, 47},    {'W', 48, 57},   {'B', 58, 268}, {'W', 269, 690},
                                       {'B', 691, 901}, {'W', 902, 911}, {'B', 912, 959}};
    const std::vector<ProgressCase> cases = {
        {0.0f,
         {{'B', 0, 47}, {'W', 48, 57}, {'B', 58, 901}, {'W', 902, 911}, {'B', 912, 959}},
         frameOnlyColumn},
        {0.5f, halfRow, filledColumn},
        {1.0f, {{'B', 0, 47}, {'W', 48, 911}, {'B', 912, 959}}, filledColumn},
        {1.5f, {{'W', 0, 959}}, filledColumn}, // wider than the frame, and than the screen
        {-0.5f, halfRow, filledColumn},        // a negative progress mirrors onto the same width
    };
    LoadingBar bar(*window);
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        bar.setState(c.state);
        const std::vector<uint8_t> picture = readPicture();
        expectSpans(spans(picture, true, 270), c.middleRow, "middle row");
        expectSpans(spans(picture, false, 480), c.middleColumn, "middle column");
        // Between the frame's edge and the inside's, the fill never reaches: only the frame is there.
        expectSpans(spans(picture, true, 234), {{'B', 0, 47}, {'W', 48, 911}, {'B', 912, 959}}, "row 234");
        expectSpans(spans(picture, true, 100), {{'B', 0, 959}}, "row 100");
    }
}

TEST_F(LoadingBarTest, RightAfterConstructionTheBarIsEmptyAndPresented) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f); // a stale picture the bar must replace
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    LoadingBar bar(*window);
    const std::vector<uint8_t> picture = readPicture();
    expectSpans(spans(picture, true, 270),
                {{'B', 0, 47}, {'W', 48, 57}, {'B', 58, 901}, {'W', 902, 911}, {'B', 912, 959}},
                "middle row");
    expectSpans(spans(picture, true, 5), {{'B', 0, 959}}, "row 5");
}

TEST_F(LoadingBarTest, DrawsFromClientMemoryEvenWithABufferLeftBound) {
    // The shared geometry's constructor leaves its last buffer bound; the bar must not read from it.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::vector<float> junk(64, 0.0f);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(junk.size() * sizeof(float)), junk.data(),
                 GL_STATIC_DRAW);
    LoadingBar bar(*window);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bar.setState(1.0f);
    expectSpans(spans(readPicture(), true, 270), {{'B', 0, 47}, {'W', 48, 911}, {'B', 912, 959}},
                "middle row");
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    glDeleteBuffers(1, &buffer);
}

TEST_F(LoadingBarTest, EachDrawingIsOneSwapAndAnEscapeDoesNotStopLoading) {
    SDL_Event key{}, escape{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    ASSERT_EQ(SDL_PushEvent(&escape), 1);

    LoadingBar bar(*window); // its swap takes the first event
    EXPECT_EQ(window->getEvents().key.keysym.sym, SDLK_a);
    bar.setState(0.1f); // this swap takes the Escape, and loading carries on
    EXPECT_EQ(window->getEvents().key.keysym.sym, SDLK_ESCAPE);
    bar.setState(0.4f);
    expectSpans(spans(readPicture(), false, 480), {{'B', 0, 229}, {'W', 230, 309}, {'B', 310, 539}},
                "the latest progress is shown");
    EXPECT_FALSE(window->swapBuffers()) << "the held Escape ends the frame loop's first swap";
}

// What the two shaders make of the three rectangles, at progress values between the cases above.
// The fragment shader paints u_bright as an opaque grey, so every pixel is opaque white (frame and
// fill, 1.0) or opaque black (the inside and the screen, 0.0), nothing in between. The vertex
// shader scales the square: along the middle row the frame's two sides are 10 pixels each
// (480 * (0.9 - 0.88) = 9.6) and the fill is 480 * 2 * 0.88 * state = 844.8 * state pixels wide;
// down the middle column a fill is the inside's 64 pixels (270 * 2 * 0.12 = 64.8) within the
// frame's 80 (270 * 2 * 0.15 = 81).
TEST_F(LoadingBarTest, ItsShadersPaintOpaqueGreysAndTheLitPartGrowsWithTheState) {
    const struct {
        float state;
        double litInRow; // frame sides and fill along y = 270
        bool centreLit;  // x = 480, y = 270
    } rows[] = {
        {0.0f, 20.0, false}, {0.1f, 104.48, true}, {0.25f, 231.2, true},
        {0.4f, 357.92, true}, {0.75f, 653.6, true}, {1.0f, 864.0, true},
    };
    LoadingBar bar(*window);
    int before = -1;
    for (const auto& row : rows) {
        SCOPED_TRACE("state " + std::to_string(row.state));
        bar.setState(row.state);
        const std::vector<uint8_t> picture = readPicture();
        int neither = 0;
        for (size_t at = 0; at < picture.size(); at += 4) {
            neither += classify({picture[at], picture[at + 1], picture[at + 2], picture[at + 3]}) == '?';
        }
        EXPECT_EQ(neither, 0) << "pixels neither opaque white nor opaque black";
        int lit = 0;
        for (const Span& span : spans(picture, true, 270)) {
            lit += span.colour == 'W' ? span.last - span.first + 1 : 0;
        }
        EXPECT_NEAR(lit, row.litInRow, 2.0); // each of the edges within one pixel
        EXPECT_GT(lit, before);
        before = lit;
        const size_t centre = (static_cast<size_t>(270) * TEST_GL_WIDTH + 480) * 4;
        EXPECT_EQ(classify({picture[centre], picture[centre + 1], picture[centre + 2], picture[centre + 3]}),
                  row.centreLit ? 'W' : 'B');
        // Whatever the state, the fill keeps the inside's height and the frame stays round it.
        expectSpans(spans(picture, false, 480),
                    row.centreLit ? std::vector<Span>{{'B', 0, 229}, {'W', 230, 309}, {'B', 310, 539}}
                                  : std::vector<Span>{{'B', 0, 229}, {'W', 230, 237}, {'B', 238, 301},
                                                      {'W', 302, 309}, {'B', 310, 539}},
                    "middle column");
    }
}

} // namespace
