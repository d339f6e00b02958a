// Menu elements: the scene objects, made from "ui:" dynamic assets, that every front-end and
// pause screen is built from. An element has a rectangle on a virtual 640 x 480 screen, a
// colour, a depth and visible / focused / selected states; it turns pad presses into signal
// events on its links, runs small scripted motions, and answers a fixed table of menu events.
// Each kind (text, user string, image, nine-part box, model, controller) has its own asset
// record after the common 80 bytes and overrides some of the element's operations through
// its operation table.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/render/xTextureManager.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xBaseKind;
struct xModelInstance;
struct zUICustom;

// The record every "ui:" asset starts with (80 bytes); the kind's fields follow, then links.
struct zUIAsset : xDynAsset {
    be<float> x, y;
    be<float> depth; // smaller = drawn later, on top
    be<float> w, h;
    be<uint32_t> flags;
    uint8_t color[4];
    be<uint32_t> selectMotion, unselectMotion;
    uint8_t glow;
    uint8_t glowCarried[3];
    be<uint32_t> up, down, left, right;
    be<uint32_t> customHash;
    be<uint32_t> customParam;
};
static_assert(sizeof(zUIAsset) == 80);

enum : uint32_t {
    ZUI_VISIBLE = 0x1,
    ZUI_FOCUS = 0x2,
    ZUI_SELECTED = 0x4,
    ZUI_VISIBLE_FOCUS = 0x8, // becoming visible also gives focus
    ZUI_INVISIBLE_UNFOCUS = 0x10,
    ZUI_ALWAYS_INPUT = 0x20, // reads the pad without focus
    ZUI_SELECT_MOTION = 0x40,
    ZUI_UNSELECT_MOTION = 0x80,
    ZUI_FOCUS_VISIBILITY = 0x100,
    ZUI_BRIGHTEN = 0x200,
    ZUI_AUTO_MENU = 0x400,
    ZUI_RESET_BEFORE_SELECT = 0x800,
    ZUI_RESET_BEFORE_UNSELECT = 0x1000,
    ZUI_LOOP_SELECT = 0x2000,
    ZUI_LOOP_UNSELECT = 0x4000,
};

// A motion asset ("UIM "): a header, then its commands back to back.
struct zUIMotionAsset {
    be<uint32_t> id;
    uint8_t unread0[4];
    uint8_t numCommands;
    uint8_t in; // non-zero: finishing sends "UI Motion In Finished", else "Out"
    uint8_t unread1[6];
    be<float> endTime;
    be<float> loopTime;
};
static_assert(sizeof(zUIMotionAsset) == 24);

// The 24-byte header of every motion command.
struct zUIMotionCommand {
    be<uint32_t> kind;
    be<float> start, end, easeIn, easeOut;
    uint8_t enabled;
    uint8_t pad[3];
};
static_assert(sizeof(zUIMotionCommand) == 24);

// A motion found by id: its bytes and how many whole commands lie in them.
struct zUIMotion {
    const zUIMotionAsset* asset = nullptr;
    uint32_t size = 0;
    explicit operator bool() const { return asset != nullptr; }
    bool operator==(const zUIMotion& o) const { return asset == o.asset; }
};
// The motion asset with that id, or none (id 0, no such asset, or one shorter than its header).
zUIMotion zUIFindMotion(uint32_t id);

// What a motion produces at one time.
struct zUIMotionFrame {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1; // grows from the top-left corner
    float centreScaleX = 1, centreScaleY = 1;
    float extraA = 1, extraB = 1;
    float angle = 0; // degrees
    float scrollU = 0, scrollV = 0;
    uint8_t color[4] = {};
    uint8_t glow = 0;
};

struct zUIRect {
    float x, y, w, h;
};

struct zUI;

// The operations a kind may override; null entries take the element's own.
struct zUIOps {
    uint32_t (*getSortKey)(const zUI&);
    bool (*blends)(const zUI&);
    bool isText;
    void (*doSetup)(zUI&);
    void (*doReset)(zUI&);
    void (*doResetMotion)(zUI&);
    // False: the event is not the kind's and goes to the element's table.
    bool (*doHandleEvent)(zUI&, xBase* from, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);
    void (*doRender)(const zUI&);
    void (*doUpdate)(zUI&, float dt, uint32_t buttons);
    void (*doExit)(zUI&);
    void (*doInitMotion)(zUI&);
    void (*doApplyMotionFrame)(zUI&, const zUIMotionFrame&);
    void (*visible)(zUI&);
    void (*invisible)(zUI&);
};

struct zUI {
    xBase base;
    const zUIAsset* asset; // null when the asset is too short for the kind: the element is inert
    const zUIOps* ops;
    zUIRect rect;
    uint8_t color[4];
    uint8_t glow;
    zUIRect baseRect; // captured when the current motion started
    uint8_t baseColor[4];
    uint8_t baseGlow;
    float depth;
    zUIMotion selectMotion, unselectMotion;
    zUICustom* custom; // the controller named by the record, or null
    uint8_t visible, focus, hadFocus, selected, brighten, hdrPass;
    zUIMotion motion;
    float motionTime;
    uint8_t motionFinished;
    uint8_t motionLoop;

    uint32_t flags() const { return asset != nullptr ? static_cast<uint32_t>(asset->flags) : 0; }
};

// Text kinds ("ui:text", "ui:text:user string").
struct zUITextAsset : zUIAsset {
    be<uint32_t> text;
    uint8_t font, charWidth, charHeight, pitch;
    uint8_t unread0;
    uint8_t insetTop, insetLeft, insetRight, insetBottom;
    uint8_t justifyX, justifyY;
    uint8_t textFlags; // 0x1 enlarge for East Asian glyphs, 0x2 shrink to fit
    uint8_t shadowColor[4];
    be<float> shadowX, shadowY;
    uint8_t unread1[8];
};
static_assert(sizeof(zUITextAsset) == 116);

struct zUIUserStringAsset : zUITextAsset {
    uint8_t capacity;
    uint8_t maxLength;
    uint8_t unread[2];
};
static_assert(sizeof(zUIUserStringAsset) == 120);

struct zUIText : zUI {
    uint8_t shadowColor[4];
    const char* text; // null: looked up from the asset's text id when drawn
};

// The character width, height and advance (screen fractions) a text element draws with, after
// its East Asian enlargement or shrinking to fit; false when it has no text to draw.
bool zUITextDrawnFont(const zUI& ui, float* width, float* height, float* advance);

struct zUIUserString : zUIText {
    char* buffer; // capacity + 1 bytes
    int32_t length;
    int32_t maxLength;
};

struct zUIImageAsset : zUIAsset {
    be<uint32_t> texture; // a texture, or a movie asset
    be<float> uv[4][2];   // top-left, top-right, bottom-left, bottom-right
    be<float> rotation;
    be<uint16_t> imageFlags;    // 0x1 tile by pixels, 0x2 alpha-blend
    uint8_t addressU, addressV; // 0 wrap, 1 clamp, 2 mirror, 3 none
    uint8_t cornerColor[4][4];
};
static_assert(sizeof(zUIImageAsset) == 140);

struct zUIImage : zUI {
    float rotation;
    float scrollU, scrollV;
    float baseRotation, baseScrollU, baseScrollV;
    float uv[4][2]; // the corners' texture coordinates: the asset's, until an event sets them
    xTextureHandle texture;
};

// Shows the texture or movie with the id in the image, as its reset does (0: no texture).
void zUIImageShow(zUIImage& im, uint32_t id);

struct zUIBoxPart {
    be<uint32_t> texture;
    uint8_t r, g, b;
    uint8_t unread0;
    be<float> uv[4][2];
    be<uint32_t> turn; // degrees; 90 and 270 swap the tile counts
    uint8_t drawn;
    uint8_t unread1[3];
};
static_assert(sizeof(zUIBoxPart) == 48);

struct zUIBoxAsset : zUIAsset {
    zUIBoxPart part[9];
    be<float> cornerW, cornerH;
    be<float> edgeTileX, edgeTileY; // top/bottom tile length, left/right tile length
    be<float> centreTileW, centreTileH;
    uint8_t tileTopBottom, tileLeftRight, tileCentre, tileOnAsset;
    uint8_t unread[4];
};
static_assert(sizeof(zUIBoxAsset) == 544);

struct zUIBox : zUI {
    float rotation;
    xTextureHandle part[9];
};

struct zUIModelAsset : zUIAsset {
    be<uint32_t> model;
    be<uint32_t> animList;
    be<uint32_t> surface;
};
static_assert(sizeof(zUIModelAsset) == 92);

struct zUIModel : zUI {
    xModelInstance* model;
    void* animTable;
    uint32_t freed;
};

struct zUIController : zUI {};

// A model instance for the element from a model asset id and an animation list id (the
// table, or null, in *animTable), as the model kind builds its own; null when the model is
// not there.
xModelInstance* zUIModelBuild(zUIModel& m, uint32_t modelID, uint32_t animListID, void** animTable);

// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zUITextKind;
extern const xBaseKind zUIImageKind;
extern const xBaseKind zUIModelKind;
extern const xBaseKind zUIBoxKind;
extern const xBaseKind zUIUserStringKind;
extern const xBaseKind zUIControllerKind;

// The element of an object, or null when the object is not a menu element (its kind decides,
// never its base type).
zUI* zUIOf(xBase* b);
const zUI* zUIOf(const xBase* b);

// The common init every kind runs after its own fields are set: base, event callback, motions,
// then reset.
void zUI_Init(zUI& ui, const zUIAsset* asset, const zUIOps* ops);
int32_t zUIEventHandler(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

// The element's operations (each goes through the kind's table).
uint32_t zUIGetSortKey(const zUI& ui);
bool zUIBlends(const zUI& ui);
void zUIDoSetup(zUI& ui);
void zUIDoReset(zUI& ui);
void zUIDoResetMotion(zUI& ui);
void zUIDoRender(const zUI& ui);
void zUIDoUpdate(zUI& ui, float dt, uint32_t buttons);
void zUIDoExit(zUI& ui);
void zUIFocusOn(zUI& ui);
void zUIFocusOff(zUI& ui);
void zUIVisible(zUI& ui);
void zUIInvisible(zUI& ui);
void zUISelect(zUI& ui);
void zUIUnselect(zUI& ui);
// Tells the controller and fires every link of the element whose source event is `event`.
void zUISignal(zUI& ui, uint32_t event);
// The automatic menu's move in a direction (0 up, 1 down, 2 left, 3 right): walks the
// neighbour ids of the records to the first visible element whose controller accepts it, then
// signals 702 and the direction's event (703..706), sends 95 to the element and 94 to the
// neighbour. A neighbour id that names no menu element ends the walk without a move.
constexpr uint32_t ZUI_AUTO_MENU_MAX_STEPS = 64;
void zUIAutoMenu(zUI& ui, uint32_t direction);
void zUIRunMotion(zUI& ui, zUIMotion motion, bool loop, bool reset);
void zUIApplyMotion(zUI& ui);
// The eased amount X over start s to end e with ease-in a and ease-out b at time t.
float zUIEase(float X, float t, float s, float e, float a, float b);

// The element's own bodies of the overridable operations, for kinds that extend them.
void zUIBaseDoReset(zUI& ui);
void zUIBaseDoResetMotion(zUI& ui);
void zUIBaseDoInitMotion(zUI& ui);
void zUIBaseApplyMotionFrame(zUI& ui, const zUIMotionFrame& f);
void zUIBaseVisible(zUI& ui);
void zUIBaseInvisible(zUI& ui);
void zUIBaseDoUpdate(zUI& ui, float dt, uint32_t buttons);

// For screens that run outside a scene: while set, user-string buffers come from the
// allocator and signals go to the handler instead of the scene's event delivery.
typedef void* (*zUIStaticAllocator)(uint32_t size, void* user);
typedef void (*zUISignalHandler)(xBase* from, uint32_t dstID, uint32_t dstEvent, const float* param,
                                 xParamWidget widget, uint32_t widgetID, void* user);
void zUISetStaticAllocator(zUIStaticAllocator fn, void* user);
// Whether a static allocator is set (a screen outside the scene is building its elements).
bool zUIStaticAllocatorSet();
// A block from the static allocator while one is set, else from the current heap.
void* zUIAllocate(uint32_t size);
void zUISetSignalHandler(zUISignalHandler fn, void* user);
