#include "core/logic/xTimer.h"

#include "core/save/xSerial.h"

void xTimerSave(xTimer* t, xSerial* s) {
    xBaseSave(&t->base, s);
    s->Write(static_cast<unsigned char>(t->state));
    s->Write(t->secondsLeft);
}

void xTimerLoad(xTimer* t, xSerial* s) {
    xBaseLoad(&t->base, s);
    unsigned char state = 0;
    float seconds = 0.0f;
    s->Read(&state);
    s->Read(&seconds);
    t->state = state;
    t->secondsLeft = seconds;
}
