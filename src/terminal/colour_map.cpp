// Maps PC attributes onto ANSI SGR colour codes.
#include "terminal/colour_map.h"

#include "console/screen_image.h"
#include "terminal/escape_sequences.h"

namespace videoklub {
namespace {

constexpr std::uint8_t BrightBit = 0x08;
constexpr std::uint8_t BaseColourBits = 0x07;

// SGR parameters.
constexpr int SgrReset = 0;
constexpr int SgrBold = 1;
constexpr int SgrBlink = 5;
constexpr int SgrNormalIntensity = 22;
constexpr int SgrBlinkOff = 25;
constexpr int SgrForeground = 30;
constexpr int SgrBackground = 40;
constexpr int SgrBrightForeground = 90;

// Brightness is bit 3 of the foreground number: 12 is the bright form of 4.
bool IsBright(std::uint8_t attribute) {
    return (ForegroundOf(attribute) & BrightBit) != 0;
}

// With eight colours the code leaves brightness out: foregrounds 4 and 12 both give 31, so the
// caller has to send bold or normal intensity itself. With sixteen, 12 gives 91.
int ForegroundCode(std::uint8_t attribute, ColourDepth depth) {
    const int ansi = AnsiColourOf(ForegroundOf(attribute));
    const bool brightCode = depth == ColourDepth::Sixteen && IsBright(attribute);
    return (brightCode ? SgrBrightForeground : SgrForeground) + ansi;
}

// AnsiColourOf keeps three bits, so the result stays within 40-47.
int BackgroundCode(std::uint8_t attribute) {
    return SgrBackground + AnsiColourOf(BackgroundOf(attribute));
}

// Builds one CSI ... m (select graphic rendition) sequence; nothing when no parameter is added.
class SgrSequence {
  public:
    explicit SgrSequence(std::string& out) : out_(out) {}
    void Add(int parameter) {
        // The introducer waits for the first parameter, so a sequence that gets none leaves the
        // string untouched.
        if (empty_) {
            out_ += ControlSequenceIntroducer;
        } else {
            out_ += ';';
        }
        out_ += std::to_string(parameter);
        empty_ = false;
    }
    // Must follow the last Add: without the final byte the terminal would read the text after it
    // as part of the sequence. empty_ is never set back, so one object builds one sequence.
    void Finish() {
        if (!empty_) {
            out_ += SelectGraphicRenditionFinal;
        }
    }

  private:
    std::string& out_;
    bool empty_ = true;
};

}  // namespace

int AnsiColourOf(std::uint8_t pcColour) {
    const int base = pcColour & BaseColourBits;
    // Bits 0 and 2 change places and bit 1 stays: 3 (011) becomes 6 (110), and 6 becomes 3.
    return ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
}

void AppendColourChange(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to,
                        ColourDepth depth) {
    const bool eight = depth == ColourDepth::EightWithBold;
    SgrSequence parameters(out);
    if (!from) {
        // The reset goes first because it would undo whatever stood before it. It also clears bold
        // and blink, so these are added only when wanted: foreground 12 on background 1 without
        // blink, on eight colours, gives 0;1;31;44.
        parameters.Add(SgrReset);
        if (eight && IsBright(to)) {
            parameters.Add(SgrBold);
        }
        parameters.Add(ForegroundCode(to, depth));
        parameters.Add(BackgroundCode(to));
        if (BlinkOf(to)) {
            parameters.Add(SgrBlink);
        }
        parameters.Finish();
        return;
    }
    if (*from == to) {
        return;
    }
    // Back from a bright foreground the intensity is reset explicitly: some terminals (the
    // Linux console among them) show 90-97 by turning intensity on, which 30-37 leave alone.
    if (IsBright(*from) && !IsBright(to)) {
        parameters.Add(SgrNormalIntensity);
    } else if (eight && !IsBright(*from) && IsBright(to)) {
        // Only eight colours need this; with sixteen the change from 30-37 to 90-97 carries the
        // brightness.
        parameters.Add(SgrBold);
    }
    // The codes are compared, not the colour numbers: from 4 to 12 on eight colours both are 31
    // and bold alone is sent, while on sixteen 91 is.
    if (ForegroundCode(*from, depth) != ForegroundCode(to, depth)) {
        parameters.Add(ForegroundCode(to, depth));
    }
    if (BackgroundOf(*from) != BackgroundOf(to)) {
        parameters.Add(BackgroundCode(to));
    }
    if (BlinkOf(*from) != BlinkOf(to)) {
        parameters.Add(BlinkOf(to) ? SgrBlink : SgrBlinkOff);
    }
    parameters.Finish();
}

}  // namespace videoklub
