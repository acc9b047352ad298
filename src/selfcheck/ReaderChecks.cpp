/*
 * Feeds small HTML samples to MessageBody and checks what it reports or removes. One check asks
 * whether a body would load anything from the network, the other strips tracking images and
 * compares both the count and the remaining HTML. The samples are fixed strings, so no image is
 * fetched and the two checks share no state.
 */
#include "selfcheck/ReaderChecks.h"

#include "selfcheck/SelfCheck.h"
#include "rich/MessageBody.h"

namespace SelfCheck {

void remoteImageCheck()
{
    const QString img = QStringLiteral(R"(<img alt="" src="https://t.example/p.gif">)");
    // The raw string needs the x delimiter because the sample contains a bracket followed by a
    // quote, which would end a plain one. Its address has no scheme and must still count as
    // remote.
    const QString css = QStringLiteral(R"x(<div style="background:url('//t.example/a.png')">x</div>)x");
    const QString cell = QStringLiteral(R"(<td background="http://t.example/b.jpg">x</td>)");
    // A link loads nothing until it is clicked, and a cid image comes from the message's own
    // parts, so neither counts.
    const QString link = QStringLiteral(R"(<a href="https://t.example/">x</a><img src="cid:logo">)");
    check(QStringLiteral("remote images: found in img, CSS and background; not in links or cid images"),
          MessageBody::hasRemote(img) && MessageBody::hasRemote(css) && MessageBody::hasRemote(cell) && !MessageBody::hasRemote(link));
}

void trackerCheck()
{
    // The host contains the word "pixel" but serves a real picture: the word in a host name must
    // not be enough to drop an image, whereas the file pixel.gif below does go.
    const QString art = QStringLiteral("pixelgallery.example");
    // The first seven images must go: by size, by style, by host or path, and by file name, with
    // upper-case tags included. The last four stay; one side of 1 is not enough, and line-height
    // must not be read as height.
    const QString html = QStringLiteral("<p>Hi</p>"
                                        R"(<img src="https://img.example.com/a.gif" width="1" height="1">)"
                                        R"(<IMG SRC="https://img.example.com/b.gif" style="width:0px;height:0px">)"
                                        R"(<img src="https://img.example.com/c.png" style="display: none">)"
                                        R"(<img src="https://shop.us4.list-manage.com/track/open.php?u=1">)"
                                        R"(<img src="https://api.mixpanel.com/track?d=1">)"
                                        R"(<img src="https://links.shop.example/e/open?x=2">)"
                                        R"(<img src="https://img.example.com/pixel.gif">)"
                                        R"(<img src="https://img.example.com/logo.png" width="10" height="1">)"
                                        R"(<img src="https://img.example.com/hero.jpg" style="line-height:1;width:600px">)"
                                        R"(<img src="cid:sig" width="120" height="40">)"
                                        R"(<img src="https://)") + art + QStringLiteral(R"(/cat.png">)");
    const MessageBody::Stripped out = MessageBody::stripTrackers(html);
    const MessageBody::Stripped none = MessageBody::stripTrackers(QStringLiteral("<p>none</p>"));
    // The result must start with the paragraph directly followed by the logo, which shows that the
    // seven images before it left nothing behind. HTML without images must come back unchanged
    // with a count of 0.
    check(QStringLiteral("trackers: 1x1 / 0x0 / hidden / tracker-host images go, real images (10x1, line-height:1, ") + art
              + QStringLiteral(") stay"),
          out.trackers == 7 && out.html.startsWith(QStringLiteral(R"(<p>Hi</p><img src="https://img.example.com/logo.png")"))
              && out.html.contains(QStringLiteral("hero.jpg")) && out.html.contains(QStringLiteral("cid:sig")) && out.html.contains(art)
              && none.html == QStringLiteral("<p>none</p>") && none.trackers == 0);
}

} // namespace SelfCheck
