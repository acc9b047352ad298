#pragma once

// The X display a benchmark watches the program on: the top-level windows mapped, and
// pictures of a window's pixels as they are on the screen.

#include <QImage>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

class XDisplay {
public:
    // Hears the root window's children mapped, and `rootEvents` of the root besides.
    explicit XDisplay(uint32_t rootEvents = 0) : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | rootEvents;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
    }
    ~XDisplay() { xcb_disconnect(m_c); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;
    bool ok() const { return !xcb_connection_has_error(m_c); }

    // The window a map notice names, when it is a top-level one of at least 400 by 300.
    std::optional<xcb_window_t> large(const xcb_generic_event_t *event)
    {
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            return std::nullopt;
        const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t *>(event)->window;
        const std::optional<QSize> shown = size(window);
        if (shown && shown->width() >= 400 && shown->height() >= 300)
            return window;
        return std::nullopt;
    }

    // The window's size; none once it is gone.
    std::optional<QSize> size(xcb_window_t window)
    {
        auto *geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!geometry)
            return std::nullopt;
        const QSize out(geometry->width, geometry->height);
        std::free(geometry);
        return out;
    }

    // A part of the window's pixels as they are on the screen now; null once it is gone.
    // (Read a part where a part will do: reading the whole window every frame would take
    // the X server from the program measured.)
    QImage image(xcb_window_t window, const QRect &part)
    {
        auto *image = xcb_get_image_reply(m_c,
                                          xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(part.x()), int16_t(part.y()),
                                                        uint16_t(part.width()), uint16_t(part.height()), ~0u),
                                          nullptr);
        QImage copy;
        if (image && xcb_get_image_data_length(image) >= part.width() * part.height() * 4)
            copy = QImage(xcb_get_image_data(image), part.width(), part.height(), part.width() * 4, QImage::Format_RGB32).copy();
        std::free(image);
        return copy;
    }

protected:
    xcb_connection_t *m_c;
};
