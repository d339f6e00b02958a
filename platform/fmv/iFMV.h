// The platform's movie layer.
#pragma once

void iFMVSystemInit();
