/*
 * Replaces the application's style with a proxy that answers the tooltip wake-up delay with
 * HintPauseMs and hands every other style hint to the style it wraps.
 */
#include "app/hint_pause.h"

#include <QApplication>
#include <QProxyStyle>

namespace tarvos {
namespace {

class HintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return HintPauseMs;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

void InstallHintPause(QApplication&)
{
    QApplication::setStyle(new HintPauseStyle);
}

} // namespace tarvos
