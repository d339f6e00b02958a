/*
 * Each tweak callback has an empty body, so no tweak value ever changes.
 */
#include "core/debug/xTweak.h"

void tweak_force_gteq(const tweak_info&) {}
void tweak_force_lteq(const tweak_info&) {}
void tweak_force_gt(const tweak_info&) {}
void tweak_force_lt(const tweak_info&) {}
void tweak_dtor(const tweak_info&, void*) {}
void tweak_rtod(const tweak_info&, void*) {}
