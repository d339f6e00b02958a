// Sample banks: the reader over the raw bytes, then the sound kit loading them from the
// disc as a bank (every sample played a little, looping and not, with and without a mono
// request), as a single sample and as a stream.
#include "fuzz/fuzzHost.h"
#include "host/snd/hostSnd.h"

namespace {

void mixSome() {
    static int16_t out[2 * 1500];
    hostSndMix(out, 1500);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    hostSndBank bank;
    if (hostSndBankOpen(data, size, size, &bank) == SND_BANK_OK)
        hostSndBankWalk(
            bank, [](void*, uint32_t, const hostSndBankSample&) { return true; }, nullptr);

    qv27fuzz::powerOnOnce();
    qv27fuzz::putFile("SND/BANK.FSB", data, size);
    hostSndReset();
    FSOUND_SetAramBlock(0, 0xD00000);
    FSOUND_Init(32000, 0, 0);
    for (unsigned mode : {0u, static_cast<unsigned>(SND_MODE_FORCEMONO)}) {
        FMUSIC_MODULE* song = FMUSIC_LoadSongEx("SND\\BANK.FSB", 0, 0, mode, nullptr, 0);
        int n = FMUSIC_GetNumSamples(song);
        for (int i = 0; i < n && i < 8; i++) {
            FSOUND_SAMPLE* s = FMUSIC_GetSample(song, i);
            FSOUND_Sample_SetMode(s, i % 2 ? SND_MODE_LOOP_NORMAL : SND_MODE_LOOP_OFF);
            int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
            FSOUND_SetFrequency(ch, 11025 + 20000 * i);
        }
        mixSome();
        FMUSIC_FreeSong(song);
    }
    FSOUND_SAMPLE* one = FSOUND_Sample_Load(FSOUND_FREE, "SND/BANK.FSB", 0, 0, 0);
    FSOUND_PlaySoundEx(FSOUND_FREE, one, nullptr, false);
    FSOUND_STREAM* st = FSOUND_Stream_Open("SND/BANK.FSB", SND_MODE_LOOP_NORMAL, 0, 0);
    FSOUND_Stream_PlayEx(FSOUND_FREE, st, nullptr, false);
    mixSome();
    FSOUND_Close();
    return 0;
}
