// The loading screen's render thread: while the main thread loads a scene, the loading
// thread draws one frame per video frame with a small rendering set-up of its own (a
// camera in a world with one light) and a screen object that updates and draws the
// picture, whenever the main thread is not using the rendering kit.
#pragma once

namespace zAsync {

// What the loading thread draws. No virtual destructor: the screen lives on its
// owner's stack and is never deleted through this base.
class Screen {
  public:
    virtual void Init() = 0;
    virtual void Update(float dt) = 0;
    virtual void Render() = 0;
    virtual void Exit() = 0;

  protected:
    ~Screen() = default;
};

void Init(Screen* screen);
// The camera (frame-buffer size), a red point light on a frame at (5, 5, -5) and a world
// of 20 units round the origin holding both; then the screen's Init().
void Allocate();
// The screen's Exit(), then everything Allocate made is taken apart.
void Free();
// True when Allocate made the camera the loading thread draws into.
bool Allocated();
// The thread body (iAsyncStart): until the loading thread is told to end, draws a frame
// whenever no camera is in update and no scratch memory is in use, else waits for the
// next retrace. Returns null.
void* RenderThread(void*);

} // namespace zAsync
