/*
 * Turns the HTML of a mail into the page that shows it, with tests for remote content and tracking
 * images beside it. stripTrackers cuts out the img tags that isTracker condemns and counts them;
 * document wraps the HTML it is given in a page with a colour scheme, base styles and, on request,
 * a policy that holds back remote loads. The script then works inside that page and finds its way
 * by what document wrote: the tidewick-root id, the dark class and the policy's meta tag. Those
 * three must change on both sides together. No state passes between the functions.
 */
#include "rich/MessageBody.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Known open-tracking services: a mailing-list service, a mail-tracking service, a
// product-analytics service, an e-mail delivery service, a newsletter platform, a
// sales-mail tracker, a transactional-mail service and a web-analytics service; then
// the address forms that give a tracker away whoever runs it.
const QString trackerAddress = QStringLiteral(
    R"(list-manage\.com/track/open)"
    R"(|mailtrack\.io)"
    R"(|api\.mixpanel\.com)"
    R"(|sendgrid\.net/wf/open)"
    R"(|open\.convertkit-mail\d*\.com)"
    R"(|sidekickopen)"
    R"(|mandrillapp\.com/track/open)"
    R"(|google-analytics\.com/collect)"
    R"(|//links\.[^/"' ]+/[^"' ]*open)"
    R"(|//pixel\.)"
    R"(|/(pixel|beacon|track/open)([./?"']|$))");

// Tells whether the tag gives this dimension as 0 or 1, as an HTML attribute (width="1") or in a
// style (width: 1px). The tag must already be in lower case, because the pattern is
// case-sensitive.
bool tiny(const QString &tag, const QString &name)
{
    // The closing lookahead refuses a longer number, a fraction or a percentage: 1 and 0px match,
    // while 10, 1.5 and 100% do not.
    static const QString tail = QStringLiteral(R"(\s*[=:]\s*["']?\s*[01](px)?(?![\d.%]))");
    // The lookbehind keeps longer names out, so max-width:1px is not taken for a width. The
    // pattern is built on each call because the name varies.
    const QRegularExpression size(QStringLiteral(R"((?<![-\w]))") + name + tail);
    return size.match(tag).hasMatch();
}

} // namespace

bool MessageBody::hasRemote(const QString &html)
{
    static const QRegularExpression remote(
        QStringLiteral(R"((<img[^>]+src|<link[^>]+href|background)\s*=\s*["']?\s*(https?:)?//|url\(\s*["']?\s*(https?:)?//)"),
        QRegularExpression::CaseInsensitiveOption);
    return remote.match(html).hasMatch();
}

// Judges one img tag by three signs, any of which is enough: pixel size, hidden styling, or a
// known tracking address.
bool MessageBody::isTracker(const QString &tag)
{
    const QString lower = tag.toLower();
    // Both dimensions must be tiny, so a spacer or rule of 1 by 40 is not caught by its size.
    if (tiny(lower, QStringLiteral("width")) && tiny(lower, QStringLiteral("height")))
        return true;
    static const QRegularExpression hidden(QStringLiteral(R"(display\s*:\s*none|visibility\s*:\s*hidden)"));
    if (hidden.match(lower).hasMatch())
        return true;
    // The address list is written in lower case and is matched against the lowered tag. Its last
    // form needs a delimiter after the word: /pixel.gif matches, /pixels/ does not.
    static const QRegularExpression known(trackerAddress);
    return known.match(lower).hasMatch();
}

// Returns the HTML without its tracking images, and how many were removed. With none found, the
// text comes back unchanged with a count of 0.
MessageBody::Stripped MessageBody::stripTrackers(const QString &html)
{
    static const QRegularExpression img(QStringLiteral(R"(<img\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    if (!img.isValid())
        return {html, 0};
    // The matches are gathered before anything is cut, since their positions refer to the
    // untouched text.
    QList<QRegularExpressionMatch> found;
    for (auto it = img.globalMatch(html); it.hasNext();)
        found.append(it.next());
    Stripped out{html, 0};
    // From the last to the first, so the earlier ranges stay where they were.
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch &m = found.at(i);
        if (isTracker(out.html.mid(m.capturedStart(), m.capturedLength()))) {
            out.html.remove(m.capturedStart(), m.capturedLength());
            ++out.trackers;
        }
    }
    return out;
}

// Denies every kind of load not named here, leaving images and media embedded in the mail and its
// inline styles working. The script also looks for this meta tag to learn that remote pictures are
// held back.
QString MessageBody::blockingPolicy()
{
    return QStringLiteral(R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: cid:; style-src 'unsafe-inline'; font-src data:; media-src data:">)");
}

QString MessageBody::document(const QString &html, bool dark, bool blockRemote)
{
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QString doc;
    doc.reserve(html.size() + 1024);
    doc += QStringLiteral("<html class=\"") + scheme + QStringLiteral("\"><head>");
    // The policy goes in ahead of the styles and the mail, because a policy in a meta tag does not
    // govern content that precedes it.
    if (blockRemote)
        doc += blockingPolicy();
    doc += QStringLiteral("<meta name=\"color-scheme\" content=\"") + scheme + QStringLiteral("\"><style>\n");
    // A picture held back draws its stand-in inside its own box (overflow), or the stand-in
    // of a picture wider than the body would count as mail wider than the body.
    doc += QStringLiteral(
        "html, body { overflow: hidden; height: auto !important; min-height: 0 !important; }\n"
        "#tidewick-root { height: auto !important; min-height: 0 !important; }\n"
        "body { font: 14.5px -apple-system, system-ui; line-height: 1.55; margin: 0; padding: 8px; color: CanvasText; background: transparent; word-wrap: break-word; }\n"
        "img { max-width: 100%; height: auto; overflow: hidden; } a { color: #2563eb; } pre { white-space: pre-wrap; font: inherit; unicode-bidi: plaintext; text-align: start; }\n"
        "table { max-width: 100% !important; }\n");
    // The script measures and restyles this element, and stops at once when it is not there.
    doc += QStringLiteral("</style></head><body><div id=\"tidewick-root\">");
    doc += html;
    doc += QStringLiteral("</div></body></html>");
    return doc;
}

// Names one combination of display settings: dark, blocking and 1.15 give "db1.15". The scale goes
// in as passed, without the limits zoom applies.
QString MessageBody::key(bool dark, bool blockRemote, double scale)
{
    return QLatin1String(dark ? "d" : "l") + QLatin1String(blockRemote ? "b" : "a") + QString::number(scale);
}

double MessageBody::zoom(double scale)
{
    // NaN needs its own test because every comparison with it is false, so it would pass through
    // both limits.
    if (std::isnan(scale) || scale < 0.85)
        return 0.85;
    return std::min(scale, 1.4);
}

// Must run once the body is parsed, in a scope that already has post, postImages and postWidths,
// which it calls but does not define. In dark mode, mail with more than one image or any
// background of its own becomes a light card; otherwise dark text on no background is lightened.
// Luminance runs from 0 to 1, with -1 for fully transparent: rgb(51, 51, 51) gives 0.2, under the
// 0.45 limit, and turns #e6e6e6. That colour scores about 0.9, so the second pass after 600 ms
// leaves it alone.
QString MessageBody::script()
{
    // Two sums to keep in mind. A remote image declared 600 by 300 but narrowed to 400 by the page
    // gets a height of 400 × 0.5 = 200. On a 400-wide page with 8 of body padding each side, a
    // 600-wide block needs 600 + 16 = 616, reported beside 400.
    return QStringLiteral(R"JS((function () {
  var root = document.getElementById('tidewick-root');
  if (!root) return;
  function luminance(text) {
    var n = String(text).match(/[\d.]+/g);
    if (!n) return 1;
    var v = n.slice(0, 4).map(Number);
    if (v.length >= 4 && v[3] === 0) return -1;
    return (0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2]) / 255;
  }
  function painted(el) {
    for (var e = el; e && e !== root; e = e.parentElement) {
      var l = luminance(getComputedStyle(e).backgroundColor);
      if (l >= 0) return l;
    }
    return -1;
  }
  function designed() {
    var all = root.getElementsByTagName('*');
    if (root.getElementsByTagName('img').length > 1) return true;
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el.hasAttribute('bgcolor') || el.hasAttribute('background')) return true;
      if (luminance(getComputedStyle(el).backgroundColor) >= 0) return true;
    }
    return false;
  }
  function fix() {
    if (!document.documentElement.classList.contains('dark')) return;
    if (designed()) {
      var meta = document.querySelector('meta[name="color-scheme"]');
      if (meta) meta.setAttribute('content', 'light');
      document.documentElement.style.colorScheme = 'light';
      root.style.background = '#ffffff';
      root.style.color = '#111111';
      root.style.borderRadius = '12px';
      root.style.padding = '14px';
      return;
    }
    var all = root.getElementsByTagName('*');
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var l = luminance(getComputedStyle(el).color);
      if (l >= 0 && l < 0.45 && painted(el) === -1) el.style.setProperty('color', '#e6e6e6', 'important');
    }
  }
  // A remote image that is held back or not here yet keeps the box its mail declares,
  // so the text around it reads as laid out; held back with no size, a small square.
  // The widths are all set before any is read and the heights after: reading a box
  // between two writes lays the whole page out again, once per image.
  function holdPlaces() {
    var held = !!document.querySelector('meta[http-equiv="Content-Security-Policy"]');
    var images = root.getElementsByTagName('img'), sized = [];
    for (var i = 0; i < images.length; i++) {
      var im = images[i];
      if (!/^\s*(https?:)?\/\//i.test(im.getAttribute('src') || '')) continue;
      if (!held && im.complete && im.naturalWidth > 0) continue;
      var w = parseFloat(im.getAttribute('width')), h = parseFloat(im.getAttribute('height'));
      if (w > 0 && h > 0) {
        im.style.display = 'inline-block';
        im.style.width = w + 'px';
        sized.push({ image: im, ratio: h / w });
      } else if (held) {
        if (!(w > 0)) im.style.width = '24px';
        im.style.height = '24px';
      }
      if (held) im.style.background = 'rgba(128, 128, 128, 0.15)';
    }
    var widths = sized.map(function (each) { return each.image.getBoundingClientRect().width; });
    for (var j = 0; j < sized.length; j++) sized[j].image.style.height = (widths[j] * sized[j].ratio) + 'px';
  }
  // Once every image has arrived or failed: how many remote ones the page has and how
  // many came, so a reader who let them load hears when none did.
  function countRemote() {
    if (document.querySelector('meta[http-equiv="Content-Security-Policy"]')) return;
    var images = root.getElementsByTagName('img'), remote = 0, loaded = 0;
    for (var i = 0; i < images.length; i++) {
      if (!/^\s*(https?:)?\/\//i.test(images[i].getAttribute('src') || '')) continue;
      remote++;
      if (images[i].complete && images[i].naturalWidth > 0) loaded++;
    }
    postImages(loaded, remote);
  }
  // A picture that failed with only its width keeps that width and takes the height of
  // the broken-picture mark, rather than a square of its width.
  function markFailed(im) {
    if (!im.hasAttribute('height') && !im.style.height && parseFloat(im.getAttribute('width')) > 0)
      im.style.height = '20px';
  }
  var pictures = root.getElementsByTagName('img');
  for (var p = 0; p < pictures.length; p++) {
    if (pictures[p].complete && pictures[p].naturalWidth === 0) markFailed(pictures[p]);
    else pictures[p].addEventListener('error', function () { markFailed(this); });
  }
  if (document.readyState === 'complete') countRemote(); else window.addEventListener('load', countRemote);
  holdPlaces();
  window.addEventListener('resize', holdPlaces);
  fix();
  setTimeout(fix, 600);
  // Mail of a fixed width wider than the body (a newsletter) would be cut at its right
  // edge: the view is told the page's width the mail needs, laid out as at the text size's
  // zoom, beside that width, and zooms. Measured so, the answer does not change with the
  // zoom it brings, and a mail zoomed out is zoomed back in when the room comes back.
  var laidOut = 0; // the page's width at the text size's zoom, as the view last said
  window.tidewickFit = function (width) { laidOut = width; measure(); };
  function measure() {
    post(root.offsetHeight);
    var page = document.documentElement.clientWidth, pad = page - root.clientWidth;
    // Until the view says, the page as first laid out, before any zoom of this script's.
    if (!(laidOut > 0)) laidOut = page;
    var at = laidOut, need;
    if (Math.abs(at - page) < 1) {
      need = root.scrollWidth + pad;
    } else {
      root.style.boxSizing = 'border-box';
      root.style.width = (at - pad) + 'px';
      need = root.scrollWidth + pad;
      root.style.width = '';
      root.style.boxSizing = '';
    }
    postWidths(need, at);
  }
  new ResizeObserver(measure).observe(root);
})();
)JS");
}
