#pragma once

#include <QString>

// The text side of the message body view: what the reader, the printer and the Ask
// chat's reader share. Nothing here needs a web view, so the self-check uses it too.
class MessageBody
{
public:
    struct Stripped {
        QString html;
        int trackers = 0;
    };

    // Whether the HTML refers to remote content: an img src, a link href, a background
    // attribute or a CSS url() holding an http, https or protocol-relative address.
    static bool hasRemote(const QString &html);
    // Whether one img tag is a tracking image: 0 or 1 pixel both ways, hidden by its
    // style, or on a known tracking address.
    static bool isTracker(const QString &tag);
    // Removes every tracking image and counts them.
    static Stripped stripTrackers(const QString &html);

    // The policy element that keeps a document off the network.
    static QString blockingPolicy();
    // The fixed document around the message HTML.
    static QString document(const QString &html, bool dark, bool blockRemote);
    // What identifies a loaded document beside its HTML: scheme, blocking flag and scale.
    // (The HTML is compared on its own: a large one copied into a key per update kept the
    // window's thread busy.)
    static QString key(bool dark, bool blockRemote, double scale);
    // The text scale as page zoom, kept within 0.85 to 1.4.
    static double zoom(double scale);
    // The script of the document's own isolated world: dark-mode colours and height
    // reports (`post(height)` is defined by whoever injects it).
    static QString script();
};
