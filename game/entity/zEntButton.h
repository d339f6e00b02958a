// Buttons.
#pragma once

class xSerial;
struct xScene;
struct _zEntButton;

inline void zEntButton_Setup(_zEntButton*, xScene*) {}
inline void zEntButton_Reset(_zEntButton*, xScene*) {}
inline void zEntButton_Save(_zEntButton*, xSerial*) {}
inline void zEntButton_Load(_zEntButton*, xSerial*) {}
