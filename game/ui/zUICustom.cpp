#include "game/ui/zUICustom.h"

#include "game/ui/zUI.h"

void* zUICustom::operator new(std::size_t size) noexcept {
    return zUIAllocate(static_cast<uint32_t>(size));
}

zUICustom* zUICustomCreate(zUI&, uint32_t, uint32_t) {
    return nullptr;
}
