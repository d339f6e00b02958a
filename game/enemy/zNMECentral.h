// The enemy central manager.
#pragma once

void zNMECentral_Startup();
