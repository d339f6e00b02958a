// The rewards manager.
#pragma once

void zRewardsMgrStartup();
