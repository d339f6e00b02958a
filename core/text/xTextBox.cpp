#include "core/text/xTextBox.h"

float xtextbox::yextent(bool) const {
    return 0.0f;
}
void xtextbox::render(bool) const {}
