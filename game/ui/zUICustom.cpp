#include "game/ui/zUICustom.h"

#include "core/base/xBaseKind.h"
#include "core/group/xGroup.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/hud/zHud.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/ui/zLoadingScreen.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zUICustomExtras.h"
#include "game/ui/zUI.h"
#include "game/zConditional.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"

xSoundFX* zUICustomCurrentChatter = nullptr;
bool zUICustomNoChatter = false;

namespace {

enum : uint32_t {
    EV_ENABLE = 1,
    EV_VISIBLE = 3,
    EV_STOP = 19,
    EV_PLAY = 24,
    EV_SCENE_PREPARE = 87,
    EV_START_CONVERSATION = 335,
    EV_END_CONVERSATION = 336,
    EV_CHANGE_TEXTURE = 501,
    EV_UI_SIGNAL_ACTIVATE_SCREEN = 649,
    EV_UI_SIGNAL_DEACTIVATE_SCREEN = 650,
    EV_UI_SIGNAL_UP = 682,
    EV_UI_SIGNAL_DOWN = 683,
    EV_UI_SIGNAL_EFFECT = 685,
};

constexpr uint32_t HASH_LOADING_TEXT = 0x889B7391;
constexpr uint32_t HASH_UPGRADE_TUTORIAL = 0x268F0AB7;
constexpr uint32_t HASH_IMAGE_SLIDESHOW = 0x69D9260D;

// The scene object with the id when it is of the kind, else null.
xBase* findOfKind(uint32_t id, const xBaseKind& kind) {
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    return b != nullptr && b->kind == &kind ? b : nullptr;
}

// Redirects on 50 Hz consoles: every event goes to the element the parameter names (its
// controller first), and the owner's own handling is swallowed.
struct palRedirector : zUICustom {
    uint32_t target;
    palRedirector(zUI* o, uint32_t t) : zUICustom(o), target(t) {}
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override {
        if (gVidMode != 1)
            return true;
        // The target must be a menu element other than the owner; redirectors that lead back
        // to each other stop after a few hops.
        static int depth = 0;
        zUI* to = zUIOf(zSceneFindObject(target));
        if (to == nullptr || to == owner || depth >= 8)
            return true;
        depth++;
        zUIEventHandler(from, &to->base, event, param, widget, widgetID);
        depth--;
        return false;
    }
};

// Draws its element, and lets the automatic menu reach it, only while a conditional holds.
struct conditionallyDisabled : zUICustom {
    uint32_t conditionID;
    _zConditional* condition = nullptr;
    uint8_t shown = 1;
    conditionallyDisabled(zUI* o, uint32_t id) : zUICustom(o), conditionID(id) { find(); }
    void find() {
        condition = reinterpret_cast<_zConditional*>(findOfKind(conditionID, zConditionalKind));
    }
    // Objects made after the element are found once the scene is set up.
    void Setup() override { find(); }
    void PreUpdate(float) override {
        shown = condition == nullptr || zConditional_Evaluate(condition) != 0 ? 1 : 0;
    }
    bool PreRender() override { return shown != 0; }
    bool PreAutoMenu() override { return shown != 0; }
};

// Plays a character's remarks: one at a time, never over one still playing.
struct dialogPlayer : zUICustom {
    using zUICustom::zUICustom;
    bool HandleEvent(xBase*, uint32_t event, const float*, xParamWidget widget, uint32_t) override {
        switch (event) {
        case EV_SCENE_PREPARE:
            zUICustomCurrentChatter = nullptr;
            break;
        case EV_ENABLE:
            if (zUICustomCurrentChatter != nullptr)
                zEntEvent(&zUICustomCurrentChatter->base, EV_STOP);
            zUICustomCurrentChatter = nullptr;
            break;
        case EV_UI_SIGNAL_EFFECT: {
            xBase* w = widget.object;
            if (w == nullptr || w->kind != &xSoundFXKind || zUICustomNoChatter)
                break;
            const xSoundFX* now = zUICustomCurrentChatter;
            if (now != nullptr && now->handle != -1 && xSndMgrIsPlaying(now->handle))
                break;
            // Room for the voice: the menu sounds stop, and the first music track when both
            // play and the second is a temporary one.
            if (zMenuVQ_EnsureFreeAudioStream(true)) {
                zEntEvent(w, EV_PLAY);
                zUICustomCurrentChatter = reinterpret_cast<xSoundFX*>(w);
            }
            break;
        }
        default:
            break;
        }
        return true;
    }
};

// On the loading screen: the text shows the level name of the scene being loaded.
struct loadingText : zUICustom {
    using zUICustom::zUICustom;
    bool HandleEvent(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) override {
        if (event == EV_VISIBLE && owner->ops->isText) {
            const char* name = zSceneGetLevelName(zLoadingScreen::sceneID);
            if (name != nullptr)
                static_cast<zUIText*>(owner)->text = name;
        }
        return true;
    }
};

// Opens the first-upgrade tutorial in the talk box when nothing else holds the screen.
struct upgradeTutorial : zUICustom {
    uint32_t talkBoxID;
    ztalkbox* talkBox = nullptr;
    xBase* autoSave = nullptr;
    upgradeTutorial(zUI* o, uint32_t id) : zUICustom(o), talkBoxID(id) { owner->visible = 1; }
    void Reset() override { owner->visible = 1; }
    // Something else holds the player or the screen: the HUD's text boxes or the controls.
    static bool screenHeld() {
        return globals.player.controlOwner != 0 ||
               zHud::ModelAndFontHideOnTextBox::IsIncludedTextboxActive();
    }
    bool HandleEvent(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) override {
        switch (event) {
        case EV_SCENE_PREPARE:
            talkBox = reinterpret_cast<ztalkbox*>(findOfKind(talkBoxID, zTalkBoxKind));
            autoSave = zSceneFindObject(xStrHash("AUTO_SAVE"));
            break;
        case EV_UI_SIGNAL_ACTIVATE_SCREEN: {
            const zUI* save = zUIOf(autoSave);
            if (ztalkbox::get_active() != nullptr || (save != nullptr && save->visible) ||
                talkBox == nullptr || screenHeld())
                break;
            talkBox->set_text("{i:TUTORIAL FIRST UPGRADE POINT TXT}");
            talkBox->show();
            zEntEvent(&talkBox->base, EV_START_CONVERSATION);
            break;
        }
        case EV_UI_SIGNAL_DEACTIVATE_SCREEN:
            if (talkBox != nullptr)
                zEntEvent(&talkBox->base, EV_END_CONVERSATION);
            break;
        default:
            break;
        }
        return true;
    }
    void PreUpdate(float) override {
        if (talkBox != nullptr && (talkBox->flags & ztalkbox::VISIBLE) != 0 && screenHeld())
            talkBox->hide();
    }
};

} // namespace

zUICustomImageSlideshow::zUICustomImageSlideshow(zUI* o, uint32_t id) : zUICustom(o), groupID(id) {
    SetTextureList(reinterpret_cast<xGroup*>(findOfKind(groupID, xGroupKind)));
}

void zUICustomImageSlideshow::Setup() {
    if (group == nullptr)
        SetTextureList(reinterpret_cast<xGroup*>(findOfKind(groupID, xGroupKind)));
}

void zUICustomImageSlideshow::SetTextureList(xGroup* g) {
    group = g;
    index = 0;
    count = g != nullptr ? xGroupGetCount(g) : 0;
}

void zUICustomImageSlideshow::Reset() {
    index = 0;
    UpdateTexture();
}

bool zUICustomImageSlideshow::HandleEvent(xBase*, uint32_t event, const float*, xParamWidget,
                                          uint32_t) {
    switch (event) {
    case EV_UI_SIGNAL_UP:
        if (count != 0)
            index = index + 1 >= count ? 0 : index + 1;
        return true;
    case EV_UI_SIGNAL_DOWN:
        if (count != 0)
            index = index == 0 ? count - 1 : index - 1;
        return true;
    case EV_CHANGE_TEXTURE:
        UpdateTexture();
        return false;
    default:
        return true;
    }
}

void zUICustomImageSlideshow::UpdateTexture() {
    if (owner->base.kind != &zUIImageKind)
        return;
    const uint32_t id = group != nullptr && index < count ? xGroupGetItem(group, index) : 0;
    zUIImageShow(static_cast<zUIImage&>(*owner), id);
}

void* zUICustom::operator new(std::size_t size) noexcept {
    return zUIAllocate(static_cast<uint32_t>(size));
}

zUICustom* zUICustomCreate(zUI& owner, uint32_t hash, uint32_t param) {
    if (hash == 0)
        return nullptr;
    if (hash == xStrHash("PalRedirector"))
        return new palRedirector(&owner, param);
    if (hash == xStrHash("ConditionallyDisabled"))
        return new conditionallyDisabled(&owner, param);
    if (hash == xStrHash("DialogPlayer"))
        return new dialogPlayer(&owner);
    if (hash == HASH_LOADING_TEXT)
        return zUIStaticAllocatorSet() ? new loadingText(&owner) : nullptr;
    if (hash == HASH_UPGRADE_TUTORIAL)
        return new upgradeTutorial(&owner, param);
    if (hash == xStrHash("ExtrasIcon"))
        return new zUICustomExtrasIcon(&owner);
    if (hash == xStrHash("ExtrasManager"))
        return new zUICustomExtrasManager::Controller(&owner, param);
    if (hash == HASH_IMAGE_SLIDESHOW)
        return new zUICustomImageSlideshow(&owner, param);
    return nullptr;
}
