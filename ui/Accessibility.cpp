#include "ui/Accessibility.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QVariant>

#include "ui/ClickLabel.h"
#include "ui/ProgressGauge.h"
#include "ui/RectShape.h"

namespace quindo {

namespace {

constexpr const char* kCaptionProperty = "quindoSpokenCaption";
constexpr const char* kStatusProperty = "quindoStatusLine";
constexpr const char* kRoleProperty = "quindoAccessibleRole";

// A clickable picture or caption is a button that presses as a click does,
// but answers before the command runs: an assistive tool waits for that
// answer. A picture that does nothing is a graphic. The name is the one
// given, else the tooltip, else the caption. Asked each time: the toolkit
// makes the interface while the label is still being built.
class ClickLabelAccessible final : public QAccessibleWidget {
public:
    explicit ClickLabelAccessible(ClickLabel* label) : QAccessibleWidget(label) { }

    QAccessible::Role role() const override
    {
        return Label()->IsCommand() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const ClickLabel* label = Label();
        if (!label->accessibleName().isEmpty())
            return label->accessibleName();
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (Label()->IsCommand())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && Label()->IsCommand())
            static_cast<ClickLabel*>(widget())->TriggerLater();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() && widget()->focusPolicy() != Qt::NoFocus)
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    const ClickLabel* Label() const { return static_cast<const ClickLabel*>(widget()); }
};

// A drop-down list read by its caption, its choice being the value. The
// toolkit's own names a drop-down by its choice and leaves the caption to a
// label beside it, which the drive selector does not have.
class CaptionedComboAccessible final : public QAccessibleWidget {
public:
    explicit CaptionedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property(kCaptionProperty).toString();
        if (t == QAccessible::Value)
            return static_cast<const QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names.prepend(showMenuAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

class GaugeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(ProgressGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QStringLiteral("%1%").arg(Gauge()->Percent());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Gauge()->Percent(); }
    // The value follows the transfer alone.
    void setCurrentValue(const QVariant&) override { }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const ProgressGauge* Gauge() const { return static_cast<const ProgressGauge*>(widget()); }
};

// Outlines and fills that only decorate (the highlight frames, the filled
// part of the progress bar): nothing a screen reader should stop at.
class DecorationAccessible final : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) { }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

class CaptionedLabelAccessible final : public QAccessibleWidget {
public:
    explicit CaptionedLabelAccessible(QLabel* label)
        : QAccessibleWidget(
            label, label->property(kStatusProperty).toBool() ? QAccessible::StatusBar : QAccessible::StaticText)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto* label = static_cast<const QLabel*>(widget());
        const QString caption = label->property(kCaptionProperty).toString();
        return label->text().isEmpty() ? caption : caption + QStringLiteral(": ") + label->text();
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("quindo::ClickLabel")) {
        return new ClickLabelAccessible(static_cast<ClickLabel*>(widget));
    }
    if (className == QLatin1String("quindo::ProgressGauge"))
        return new GaugeAccessible(static_cast<ProgressGauge*>(widget));
    if (className == QLatin1String("quindo::RectShape"))
        return new DecorationAccessible(widget);
    if (className == QLatin1String("QLabel") && widget->property(kCaptionProperty).isValid())
        return new CaptionedLabelAccessible(static_cast<QLabel*>(widget));
    if (className == QLatin1String("QComboBox") && widget->property(kCaptionProperty).isValid())
        return new CaptionedComboAccessible(static_cast<QComboBox*>(widget));
    if (const QVariant role = widget->property(kRoleProperty); role.isValid())
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    // Reached only for widgets no class of the toolkit claimed: a top-level one is a window, not a pane.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void SetSpokenCaption(QLabel& label, const QString& caption, LabelKind kind)
{
    InstallAccessibility();
    label.setProperty(kCaptionProperty, caption);
    label.setProperty(kStatusProperty, kind == LabelKind::StatusLine);
}

void SetSpokenCaption(QComboBox& combo, const QString& caption)
{
    InstallAccessibility();
    combo.setProperty(kCaptionProperty, caption);
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    InstallAccessibility();
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace quindo
