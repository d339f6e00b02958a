// Model instances.
#pragma once

void xModelInitOnce();
