/*
 * Gives Qt's accessibility layer its own interfaces for dialogs and combo boxes. Once the factory
 * is installed, Qt passes it an object and gets back a wrapper of the matching kind, or null,
 * which leaves the object to Qt's other handling. The wrappers keep no copy of what they report:
 * each query reads the widget as it is at that moment.
 */
#include "Accessibility.h"

#include "Dialog.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The count, the lookup by index and the reverse lookup all go through shownChildren(), so their
// indices agree. An index holds only until a control is shown or hidden: of three controls with
// the second hidden, the third has index 1.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shownChildren();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface whose object is no widget casts to null, which the list never holds, so the
        // result is -1.
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    // isHidden() is the control's own state, so hiding the dialog does not by itself empty the
    // list. Child windows are left out, as they are not controls within the dialog.
    QList<QWidget*> shownChildren() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children())
            if (auto* w = qobject_cast<QWidget*>(object); w && !w->isWindow() && !w->isHidden())
                children.append(w);
        return children;
    }
};

// The children are the drop-down list and, when the box is editable, its edit field; the
// text interface reads the value, which cannot be edited through it.
class ComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the second base must come before the conversion to void*, since that base
        // lies at another address than the object's start.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        // The edit field is null in a box that is not editable; childCount() is then 1, so index 1
        // is refused before the null is used. indexOfChild() must keep this same order.
        QWidget* children[] = {box()->view(), box()->lineEdit()};
        if (index < 0 || index >= childCount()) return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        return box()->lineEdit() && child->object() == box()->lineEdit() ? 1 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // QAccessibleTextInterface: the value, read only.
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    // Counts the string that text(start, end) slices, where end is exclusive: "9600" has 4
    // characters, and text(1, 3) gives "60".
    int characterCount() const override { return int(value().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString value() const { return box()->currentText(); }
};

// The class name Qt passes is ignored: qobject_cast also matches subclasses. Qt takes ownership of
// the interface returned.
QAccessibleInterface* programAccessible(const QString&, QObject* object) {
    if (auto* dialog = qobject_cast<Dialog*>(object)) return new DialogAccessible(dialog);
    if (auto* box = qobject_cast<QComboBox*>(object)) return new ComboAccessible(box);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    // The static's initializer runs on the first call only; the comma expression installs the
    // factory and then yields true.
    static const bool installed = (QAccessible::installFactory(programAccessible), true);
    Q_UNUSED(installed);
}
