// Vents that blow steam or fire on a cycle.
#pragma once

struct zVent {
    void update(float) {}
};
