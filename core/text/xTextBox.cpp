#include "core/text/xTextBox.h"

bool xtextbox::japanese_word_breaking = false;

float xtextbox::yextent(bool) const {
    return 0.0f;
}
void xtextbox::render(bool) const {}
