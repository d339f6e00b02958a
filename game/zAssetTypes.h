// The asset type table: read and unload callbacks per asset type.
#pragma once

void zAssetStartup();
void zAssetShutdown();
