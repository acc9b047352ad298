#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The desktop's appearance as the views need it: light or dark, standard or increased
// contrast, and whether motion should be reduced. Read from the desktop portal's settings
// (org.freedesktop.appearance color-scheme and contrast, org.gnome.desktop.interface
// enable-animations) and followed while it runs. Without a portal, or for a value it does
// not give, the fallbacks hold: the desktop palette's lightness, standard contrast,
// animations on. The application may force light or dark over the desktop's choice.
// Main thread only.
class Appearance : public QObject {
    Q_OBJECT
public:
    // The process's one instance, made on first use; it reads nothing until start().
    static Appearance &shared();
    explicit Appearance(QObject *parent = nullptr);

    // Asks the portal on `bus` for the three settings and follows their changes. Returns
    // at once; answers arrive later, each announced with changed(). `paletteDark` is the
    // fallback for the colour scheme: the desktop palette is a dark one.
    void start(const QDBusConnection &bus, bool paletteDark);

    // What the desktop asks for (the portal, else the fallback).
    bool systemDark() const;
    bool increasedContrast() const { return m_contrast; }
    bool reduceMotion() const { return m_reduceMotion; }

    // The application's own choice: light (false), dark (true) or none (follow the desktop).
    std::optional<bool> forced() const { return m_forced; }
    void setForced(std::optional<bool> dark);

    // The appearance the views draw in.
    bool dark() const { return m_forced.value_or(systemDark()); }

    // Portal values: color-scheme 0 = no preference, 1 = dark, 2 = light.
    static constexpr uint noPreference = 0;
    static constexpr uint preferDark = 1;
    static constexpr uint preferLight = 2;

signals:
    // Any of the values above may have changed.
    void changed();
    // Every read that start() sent has been answered (or has failed).
    void settled();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(const QString &group, const QString &key, const QVariant &value);
    void read(const QString &group, const QString &key);

    QDBusConnection m_bus{QString()};
    bool m_paletteDark = false;
    std::optional<uint> m_scheme; // as the portal said, when it did
    bool m_contrast = false;
    bool m_reduceMotion = false;
    std::optional<bool> m_forced;
    int m_waiting = 0; // reads sent and not answered yet
};
