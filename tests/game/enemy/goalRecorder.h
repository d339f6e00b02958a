// Records the goals a brain enters or resumes, passing each note on to the listener it had:
// a goal that starts and ends within one step (a taunt with no animation to loop) is seen.
#pragma once

#include "core/behave/xBehaviour.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <vector>

namespace qv27test {

class goalRecorder : public xPSYNote {
  public:
    explicit goalRecorder(xPsyche* psyche) : psyche_(psyche), next_(psyche->cb_notice) {
        psyche->cb_notice = this;
    }
    ~goalRecorder() override { psyche_->cb_notice = next_; }
    goalRecorder(const goalRecorder&) = delete;
    goalRecorder& operator=(const goalRecorder&) = delete;

    void Notice(en_psynote note, xGoal* goal, void* data) override {
        if (note == PSY_NOTE_ENTERED && goal != nullptr)
            entered.push_back(goal->GetID());
        if (next_ != nullptr)
            next_->Notice(note, goal, data);
        if (note == PSY_NOTE_ENTERED && goal != nullptr && afterEntered)
            afterEntered(goal->GetID());
    }
    bool Entered(int32_t gid) const {
        return std::find(entered.begin(), entered.end(), gid) != entered.end();
    }

    std::vector<int32_t> entered;
    // Called once the brain's own listener has heard of an entered goal.
    std::function<void(int32_t)> afterEntered;

  private:
    xPsyche* psyche_;
    xPSYNote* next_;
};

} // namespace qv27test
