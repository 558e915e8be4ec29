// The launcher window on FLTK, built as the module that the program loads in window mode.
#include "marvolt/app/LauncherModule.h"

#include "marvolt/app/BrowserOpener.hpp"
#include "marvolt/app/ConsoleNotice.hpp"
#include "marvolt/platform/WindowDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::app {

namespace {

constexpr int kMargin = 10;     // around each of the two frames
constexpr int kLabelInset = 3;  // FLTK's own inset of a left-aligned label, on each side
constexpr int kButtonPadX = 12;
constexpr int kButtonPadY = 6;
constexpr int kButtonGap = 4;  // between the last label and the button
constexpr const char* kButtonCaption = "Open browser";

// In FLTK labels "@" starts a symbol; "@@" shows one "@".
std::string literalLabel(const std::string& text)
{
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '@') {
            label += '@';
        }
    }
    return label;
}

int lineCount(const std::string& text)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

void ignoreWarning(const char*, ...) {}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// libpng and FLTK print their own complaints about bytes that are not a PNG; the signature
// check answers the plain cases before they do. problem starts each message.
std::unique_ptr<Fl_PNG_Image> decodeLogo(std::string_view png, const std::string& problem)
{
    if (!png.starts_with(kPngSignature)) {
        throw std::runtime_error(problem + ": not a PNG image");
    }
    auto* const warning = Fl::warning;
    Fl::warning = ignoreWarning;
    auto logo = std::make_unique<Fl_PNG_Image>("logo.png", reinterpret_cast<const unsigned char*>(png.data()),
                                               static_cast<int>(png.size()));
    Fl::warning = warning;
    if (logo->fail() != 0 || logo->w() <= 0 || logo->h() <= 0) {
        throw std::runtime_error(problem + ": not a readable PNG image");
    }
    return logo;
}

std::unique_ptr<Fl_PNG_Image> loadLogo(const std::filesystem::path& file)
{
    const std::string problem = "cannot read the logo " + file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(problem + ": missing or not readable");
    }
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error(problem + ": missing or not readable");
    }
    return decodeLogo(png, problem);
}

void paintWhiteOnBlack(Fl_Widget& widget)
{
    widget.box(FL_FLAT_BOX);
    widget.color(FL_BLACK);
    widget.labelcolor(FL_WHITE);
}

}  // namespace

/// The window and what its callbacks need.
struct Launcher {
    // Declared before the window, so that it outlives the label that shows it.
    std::unique_ptr<Fl_PNG_Image> logo;
    std::unique_ptr<Fl_Window> window;
    std::string pageAddress;
    void (*closeHandler)(void*) = nullptr;
    void* closeContext = nullptr;

    static void onWindowCallback(Fl_Widget*, void* data)
    {
        auto& self = *static_cast<Launcher*>(data);
        // FLTK calls this on Escape as well; only the window manager's request closes.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
            return;
        }
        if (self.closeHandler != nullptr) {
            self.closeHandler(self.closeContext);
        } else {
            self.window->hide();
        }
    }

    static void onOpenBrowser(Fl_Widget*, void* data) { openInBrowser(static_cast<Launcher*>(data)->pageAddress); }

    void run()
    {
        window->show();
        while (window->shown()) {
            Fl::wait();
        }
    }

    /// Hiding destroys the system window; the widgets go with this object.
    void destroy() { window->hide(); }
};

/// Builds the window (not yet running) with the logo that loadLogo gives. Throws
/// std::runtime_error when there is no display or the logo cannot be had.
template <typename LoadLogo>
std::unique_ptr<Launcher> createLauncher(std::string_view portText, LoadLogo loadLogo)
{
    platform::openWindowDisplay();
    auto launcher = std::make_unique<Launcher>();
    Launcher& impl = *launcher;
    impl.logo = loadLogo();
    impl.pageAddress = pageAddress(portText);

    const NoticeTexts texts = noticeTexts(portText);
    const std::array<std::string, 4> labels = {
        literalLabel(texts.versionText),
        literalLabel(texts.linkInfo),
        literalLabel(texts.donationInfo),
        literalLabel("\n" + texts.usageInfo + "\n"),
    };

    // Measure first: FLTK has no packing, so every place is computed before the widgets exist.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    const int lineHeight = fl_height();
    std::array<int, 4> labelWidths{};
    std::array<int, 4> labelHeights{};
    int textWidth = 0;
    int textHeight = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        int w = 0;
        int h = 0;
        fl_measure(labels[i].c_str(), w, h);
        labelWidths[i] = w + 2 * kLabelInset;
        labelHeights[i] = lineCount(labels[i]) * lineHeight;  // fl_measure drops a final "\n"
        textWidth = std::max(textWidth, labelWidths[i]);
        textHeight += labelHeights[i];
    }
    int captionWidth = 0;
    int captionHeight = 0;
    fl_measure(kButtonCaption, captionWidth, captionHeight);
    const int buttonWidth = captionWidth + 2 * kButtonPadX;
    const int buttonHeight = captionHeight + 2 * kButtonPadY;
    textWidth = std::max(textWidth, buttonWidth);
    textHeight += kButtonGap + buttonHeight;

    const int logoWidth = impl.logo->w();
    const int logoHeight = impl.logo->h();
    const int windowWidth = kMargin + logoWidth + kMargin + kMargin + textWidth + kMargin;
    const int windowHeight = std::max(logoHeight, textHeight) + 2 * kMargin;

    impl.window = std::make_unique<Fl_Window>(windowWidth, windowHeight, "Marvolt");
    Fl_Window& window = *impl.window;
    window.color(FL_BLACK);
    window.callback(Launcher::onWindowCallback, &impl);

    const int logoY = (windowHeight - logoHeight) / 2;
    auto* frameLogo = new Fl_Group(kMargin, logoY, logoWidth, logoHeight);
    frameLogo->box(FL_FLAT_BOX);
    frameLogo->color(FL_BLACK);
    auto* logoLabel = new Fl_Box(kMargin, logoY, logoWidth, logoHeight);
    logoLabel->box(FL_FLAT_BOX);
    logoLabel->color(FL_BLACK);
    logoLabel->image(impl.logo.get());
    frameLogo->end();

    const int textX = windowWidth - kMargin - textWidth;
    int y = (windowHeight - textHeight) / 2;
    auto* frameText = new Fl_Group(textX, y, textWidth, textHeight);
    frameText->box(FL_FLAT_BOX);
    frameText->color(FL_BLACK);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto* label = new Fl_Box(textX, y, labelWidths[i], labelHeights[i]);
        paintWhiteOnBlack(*label);
        label->copy_label(labels[i].c_str());
        label->align(FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        y += labelHeights[i];
    }
    y += kButtonGap;
    auto* openBrowserButton = new Fl_Button(textX, y, buttonWidth, buttonHeight, kButtonCaption);
    openBrowserButton->color(FL_BLACK);
    openBrowserButton->selection_color(FL_BLACK);
    openBrowserButton->labelcolor(FL_WHITE);
    openBrowserButton->callback(Launcher::onOpenBrowser, &impl);
    frameText->end();

    window.end();
    return launcher;
}

}  // namespace marvolt::app

namespace {

/// The launcher that make() builds, or null with the failure's message in error.
template <typename Make>
marvolt_launcher* launcherOrError(Make make, char* error, size_t errorSize)
{
    try {
        return reinterpret_cast<marvolt_launcher*>(make().release());
    } catch (const std::exception& failure) {
        if (errorSize > 0) {
            std::strncpy(error, failure.what(), errorSize - 1);
            error[errorSize - 1] = '\0';
        }
        return nullptr;
    }
}

}  // namespace

extern "C" {

MARVOLT_LAUNCHER_API marvolt_launcher* marvolt_launcher_create(const char* portText, const char* basePath, char* error,
                                                               size_t errorSize)
{
    return launcherOrError(
        [&] {
            const std::filesystem::path base(std::u8string(reinterpret_cast<const char8_t*>(basePath)));
            return marvolt::app::createLauncher(portText, [&] { return marvolt::app::loadLogo(base / "logo.png"); });
        },
        error, errorSize);
}

MARVOLT_LAUNCHER_API marvolt_launcher* marvolt_launcher_create_with_logo(const char* portText, const char* logo,
                                                                         size_t logoSize, char* error, size_t errorSize)
{
    return launcherOrError(
        [&] {
            return marvolt::app::createLauncher(portText, [&] {
                return marvolt::app::decodeLogo({logo, logoSize}, "cannot read the built-in logo");
            });
        },
        error, errorSize);
}

MARVOLT_LAUNCHER_API void marvolt_launcher_on_close(marvolt_launcher* launcher, void (*handler)(void*), void* context)
{
    auto* self = reinterpret_cast<marvolt::app::Launcher*>(launcher);
    self->closeHandler = handler;
    self->closeContext = context;
}

MARVOLT_LAUNCHER_API void marvolt_launcher_run(marvolt_launcher* launcher)
{
    reinterpret_cast<marvolt::app::Launcher*>(launcher)->run();
}

MARVOLT_LAUNCHER_API void marvolt_launcher_destroy(marvolt_launcher* launcher)
{
    reinterpret_cast<marvolt::app::Launcher*>(launcher)->destroy();
}

MARVOLT_LAUNCHER_API void marvolt_launcher_free(marvolt_launcher* launcher)
{
    delete reinterpret_cast<marvolt::app::Launcher*>(launcher);
}

}  // extern "C"
