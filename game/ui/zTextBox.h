// Text boxes: the scene's on-screen text objects.
#pragma once

struct xScene;

class ztextbox {
  public:
    static void update_all(xScene&, float) {}
    static void render_all() {}
};
