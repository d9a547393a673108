#include "composition.h"

#include "debug.h"
#include "demo.h"
#include "gl_shader.h"
#include "noise.h"
#include "sky.h"
#include "tunnel.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <cmath>

std::vector<std::unique_ptr<Drawable>> _scenes;

namespace {

Shader makePostShader(const Demo& demo) {
    // The shader object goes right after the link; the program keeps what it needs. Its file is
    // the second of startupDataFiles.
    Shader post(demo, GlShader::loadFromFile("post.frag"));
    post.addSyncTrack("post:whiteout");
    post.addSyncTrack("post:fft_bass");
    post.addSyncTrack("post:fft_treble");
    post.addSyncTrack("post:rbs");
    return post;
}

} // namespace

namespace {

template <class Scene> std::unique_ptr<Drawable> makeScene(Demo& demo) {
    return std::make_unique<Scene>(demo);
}

} // namespace

const std::vector<SceneKind>& sceneKinds() {
    // The order is what the values of the track "scene" mean.
    static const std::vector<SceneKind> kinds = {
        {"sky", makeScene<ScSky>, {"sky.frag", "rays.frag", "tunnel.vert", "tunnel.frag"}},
        {"tunnel",
         makeScene<ScTunnel>,
         {"tunnel2.vert", "tunnel2.frag", "cube.vert", "cube.frag", "gaussxy.frag", "tunnelpost.frag"}},
    };
    return kinds;
}

std::vector<std::string> startupDataFiles() {
    std::vector<std::string> files = {"music.ogg", "post.frag"};
    for (const SceneKind& kind : sceneKinds()) {
        files.insert(files.end(), kind.dataFiles.begin(), kind.dataFiles.end());
    }
    return files;
}

void initScenes(Demo& demo) {
    _scenes.clear();
    for (const SceneKind& kind : sceneKinds()) {
        _scenes.push_back(kind.make(demo));
    }
}

namespace {

// The state every scene relies on at the start of a frame; set after the scenes are built.
void setFixedState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Set once for every scene that turns blending on.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glReleaseShaderCompiler();
}

} // namespace

int sceneIndex(float value, std::size_t sceneCount) {
    // Written so that NaN fails every comparison and lands on "no scene"; the conversion to int
    // happens only for values it is defined for.
    if (!(value > -1.0f && value < static_cast<float>(sceneCount))) {
        return -1;
    }
    return static_cast<int>(value);
}

Composition::Composition(const Window& window, Demo& demo)
    : window(window), demo(demo), sceneFramebuffer(demo.getWidth(), demo.getHeight()),
      post(std::make_unique<Shader>(makePostShader(demo))),
      // The post effect reads the noise one texel per pixel at texel centres, where linear filtering
      // gives the texel itself: nearest gives the same picture for less work.
      noise(g_noiseSize, g_noiseSize, GL_RGB, GL_NEAREST, GL_REPEAT, GL_TEXTURE_2D), sceneTrack(nullptr) {
    generateNoise(noise);
    sceneTrack = demo.getSyncTrack("scene");
    initScenes(demo);
    setFixedState();
    CHK();
}

void Composition::rebuild() {
    auto freshPost = std::make_unique<Shader>(makePostShader(demo));
    // Built aside first: the scenes in use stay whole until every new one exists.
    std::vector<std::unique_ptr<Drawable>> old;
    old.swap(_scenes);
    try {
        initScenes(demo);
    } catch (...) {
        _scenes.swap(old);
        throw;
    }
    post = std::move(freshPost);
    setFixedState();
    CHK();
}

Composition::~Composition() {
    // Scenes hold GL objects and tracks: they go while both the context and the Demo exist. The
    // members then go in reverse order: noise texture, post effect, scene framebuffer.
    _scenes.clear();
}

void Composition::render() {
    // A value outside the list draws no scene: the post effect then shows the cleared, black picture.
    const int index = sceneIndex(demo.getValue(sceneTrack), _scenes.size());
    if (index >= 0) {
        _scenes[index]->prepare();
    }
    // The post effect's new noise is made while the scene's preparation runs; no scene reads it.
    GlTexture::useUnit(4);
    noise.bind();
    generateNoise(noise);
    sceneFramebuffer.bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (index >= 0) {
        _scenes[index]->draw();
    }
    window.bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GlTexture::useUnit(0);
    sceneFramebuffer.getTexture().bind();
    GlTexture::useUnit(4);
    noise.bind();
    post->draw();
    CHK();
}

