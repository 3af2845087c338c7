// Fakes of the platform's facilities for widget tests, and a record over them. Each fake records what it was
// asked; a test that needs a fake of its own (a window list, a tray) builds its record with it.
#pragma once

#include "platform/browser.h"
#include "platform/client_windows.h"
#include "platform/facilities.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/speech.h"
#include "platform/tray_icon.h"
#include "support/recorded_lines.h"

#include <QStringList>

#include <map>

namespace tavrel::test {

// Answers each address with the response set for it; an address without one fails as a host that cannot be
// reached would.
class FakeHttp final : public HttpClient {
public:
    std::map<QString, HttpResponse> responses;
    QStringList fetched;
    HttpResponse get(const QString& url) override {
        fetched << url;
        const auto found = responses.find(url);
        if (found == responses.end())
            throw FetchError("could not fetch " + url.toStdString() + ": no such host");
        return found->second;
    }
};

class FakeBoxes final : public MessageBoxes {
public:
    QStringList shown; // "information {title}|{text}" or "error {title}|{text}"
    void information(const QString& title, const QString& text) override {
        shown << QStringLiteral("information ") + title + QLatin1Char('|') + text;
    }
    void error(const QString& title, const QString& text) override {
        shown << QStringLiteral("error ") + title + QLatin1Char('|') + text;
    }
};

class FakeBrowser final : public Browser {
public:
    QStringList opened;
    void open(const QString& address) override { opened << address; }
};

// Speech whose voices the test lists (or fails to list) when it chooses; it speaks nothing.
class FakeSpeech final : public Speech {
public:
    struct Start {
        QString voice_name;
        double volume = 0;
    };
    QList<Start> started;
    void start_speaking(const QString& voice_name, double volume) override { started.push_back({voice_name, volume}); }

    using Speech::publish_failure;
    using Speech::publish_report;
    using Speech::publish_unspoken;
    using Speech::publish_voices;
};

// Records each notification ("{summary}|{body}"); a test makes it report the desktop unable with fail().
class FakeNotifier final : public Notifier {
public:
    QStringList sent;
    void notify(const QString& summary, const QString& body) override { sent << summary + QLatin1Char('|') + body; }
    void fail(const QString& why) { emit unavailable(why); }
    void come_back() { emit available_again(); }
};

// A desktop with no notification area.
class NoTray final : public TrayIcons {
public:
    const TrayImage& image() const override { return image_; }
    bool available() override { return false; }
    std::unique_ptr<TrayIcon> make(const QString&, const TrayImage&, const QString&, std::vector<TrayMenuItem>,
                                   std::function<void()>) override {
        return nullptr;
    }

private:
    TrayImage image_;
};

// A desktop with no windows.
class NoWindows final : public WindowList {
public:
    std::vector<ClientWindow> list() override { return {}; }
    MinimiseOutcome minimise(const ClientWindow&) override { return MinimiseOutcome::failed; }
    bool restore(const ClientWindow&) override { return false; }
    bool hide(const ClientWindow&) override { return false; }
    bool show(const ClientWindow&) override { return false; }
};

struct FakePlatform {
    FakeHttp http;
    FakeBoxes boxes;
    FakeBrowser browser;
    FakeSpeech speech;
    NoTray tray;
    NoWindows windows;
    FakeNotifier notifier;
    RecordedLines output;

    Facilities record() { return {http, boxes, browser, speech, tray, windows, notifier, output}; }
};

} // namespace tavrel::test
