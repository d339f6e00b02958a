// The extras screen's list of unlocked extras.
#pragma once

namespace zUICustomExtrasManager {
void ResetExtrasStatus();
}
