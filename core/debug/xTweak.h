// Callbacks of the debug tweak menu; the menu is not built, so they do nothing.
#pragma once

struct tweak_info;

void tweak_force_gteq(const tweak_info& info);
void tweak_force_lteq(const tweak_info& info);
void tweak_force_gt(const tweak_info& info);
void tweak_force_lt(const tweak_info& info);
void tweak_dtor(const tweak_info& info, void* value);
void tweak_rtod(const tweak_info& info, void* value);
