/*
 * Builds a window from a template's entries and runs it: create() makes the widgets once, sized in
 * units taken from the font, then lets the subclass initialise them, and runModal() shows the
 * result. Clicks and window-menu commands meet in dispatch(), which tries the subclass's message
 * table before the built-in OK, Cancel and window commands; component events go to handlers copied
 * from the event table during the build. updateData() moves values between members and controls
 * through the subclass's DoDataExchange. Controls are looked up by id in m_controls, which the
 * build fills, so the accessors work only after it.
 */
#include "Dialog.h"

#include "Accessibility.h"
#include "Component.h"
#include "DataExchange.h"
#include "Error.h"
#include "MessageBox.h"
#include "Win1252.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <climits>
#include <cmath>

using win1252::fromQString;
using win1252::toQString;

namespace {

// Dialog units scale with the font: a quarter of the average width of the letters and an
// eighth of the line height.
QSize baseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' total advance is averaged and rounded to the nearest pixel: an advance of
    // 390 gives 7.5 and so 8.
    const int width = int(std::lround(metrics.horizontalAdvance(letters) / 52.0));
    return {width, metrics.height()};
}

// An unsorted box appends. In a sorted one the item goes before the first greater entry, so equal
// entries keep their order of arrival. The order is by text, not by number: "4800" goes to index 2
// of "1200", "19200", "9600".
int comboIndexFor(const QComboBox& box, const QString& item) {
    if (!box.property("sorted").toBool()) return box.count();
    int i = 0;
    while (i < box.count() && box.itemText(i).compare(item, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

// Adds an entry in list order or sorted, keeping the selection and the edit text.
void insertComboItem(QComboBox& box, const std::string& item) {
    // Text and selection are read before the insertion, which can change both.
    const QString text = box.currentText();
    const bool noSelection = box.currentIndex() < 0;
    const QString value = toQString(item);
    box.insertItem(comboIndexFor(box, value), value);
    if (noSelection) { // inserting into an empty list would select the new item
        box.setCurrentIndex(-1);
        box.setEditText(text);
    }
}

// Reads back what setWidgetText writes. Check boxes and push buttons share the QAbstractButton
// branch, and a widget of another kind gives an empty text.
std::string widgetText(const QWidget* w) {
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return fromQString(edit->text());
    if (auto* box = qobject_cast<const QComboBox*>(w)) return fromQString(box->currentText());
    if (auto* label = qobject_cast<const QLabel*>(w)) return fromQString(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return fromQString(button->text());
    if (auto* group = qobject_cast<const QGroupBox*>(w)) return fromQString(group->title());
    return {};
}

// Also the function m_pacedTexts is constructed with. For a combo box only the edit text changes,
// not the selected entry; a widget of another kind is left alone.
void setWidgetText(QWidget* w, const std::string& text) {
    const QString value = toQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(value);
        // A text wider than the field shows its start, not a tail that could pass for a
        // whole value ("7600.0) °C" of "(13107600.0) °C").
        edit->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QComboBox*>(w))
        box->setEditText(value);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(value);
}

// Ties a control to its label, which assistive technology then reads as its name. A field or
// a list is named by the label; a text shown for reading (the status line) keeps its own
// text as its name, the label only telling what it is.
void nameControl(QWidget& control, QWidget& label, const QString& name) {
    // Only a QLabel can have a buddy; a naming control of another kind still supplies the
    // accessible name below.
    if (auto* text = qobject_cast<QLabel*>(&label)) text->setBuddy(&control);
    if (qobject_cast<QLabel*>(&control)) return;
    control.setAccessibleName(name);
    // The line edit inside an editable box is a widget with an accessible name of its own, so it
    // is given the same one.
    if (auto* box = qobject_cast<QComboBox*>(&control); box && box->lineEdit())
        box->lineEdit()->setAccessibleName(name);
}

} // namespace

// Keeps a reference to the template, which must therefore outlive the dialog. No control is made
// here: building calls the virtual eventTable(), and a subclass's override is not reached from a
// base constructor.
Dialog::Dialog(const DialogTemplate& dialogTemplate, QWidget* owner)
    : QDialog(owner)
    , m_template(dialogTemplate)
    , m_pacedTexts(setWidgetText) {
    installAccessibleInterfaces();
}

Dialog::~Dialog() = default;

// Multiplies before dividing, so that only the final fraction is cut off: with base units of 7 by
// 15, x = 10 becomes 70 / 4 = 17 and y = 10 becomes 150 / 8 = 18.
QRect Dialog::toPixels(const QRect& dlu) const {
    const int bx = m_baseUnits.width(), by = m_baseUnits.height();
    return {dlu.x() * bx / 4, dlu.y() * by / 8, dlu.width() * bx / 4, dlu.height() * by / 8};
}

// Stops with false at the first control that cannot be created. The controls made before it stay
// children of the dialog, and m_built stays false.
bool Dialog::build() {
    QFont font = QApplication::font();
    font.setPointSize(m_template.fontPoints);
    setFont(font);
    // Must come before the first toPixels call, as the window size and every control's geometry
    // depend on it.
    m_baseUnits = baseUnits(font);
    setWindowTitle(toQString(m_template.caption));
    Qt::WindowFlags flags =
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags |= m_template.resizable ? Qt::Window | Qt::WindowMinMaxButtonsHint : Qt::Dialog;
    setWindowFlags(flags);
    setSizeGripEnabled(false);
    const QSize size = toPixels(QRect(QPoint(), m_template.size)).size();
    if (m_template.resizable)
        resize(size);
    else
        setFixedSize(size);

    // Labels are tied after the loop, because a label may stand before its control in the template
    // and the control must exist by then.
    std::vector<std::pair<QWidget*, const ControlEntry*>> labels;
    for (const ControlEntry& entry : m_template.controls) {
        QWidget* widget = buildControl(entry);
        if (!widget) return false;
        // With a repeated id the later control replaces the earlier one here. A control without an
        // id cannot be reached through control().
        if (entry.id != kNoId) m_controls[entry.id] = widget;
        if (entry.labelFor != kNoId) labels.emplace_back(widget, &entry);
        if (entry.flags & ControlFlag::TabStop && !(entry.flags & ControlFlag::Hidden))
            m_tabStops.push_back(widget);
    }
    // Chains each tab stop to the one before it, giving template order; with fewer than two there
    // is nothing to chain.
    for (std::size_t i = 1; i < m_tabStops.size(); ++i)
        setTabOrder(m_tabStops[i - 1], m_tabStops[i]);
    // A labelFor id that belongs to no control makes control() throw.
    for (const auto& [label, entry] : labels)
        nameControl(*control(entry->labelFor), *label, toQString(entry->text).trimmed());
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(shiftF10, &QShortcut::activated, this,
            [this] { showWindowMenu(mapToGlobal(rect().center())); });
    m_built = true;
    return true;
}

// Makes one child widget, owned by the dialog as its parent. The result is null only when a hosted
// component cannot be created.
QWidget* Dialog::buildControl(const ControlEntry& e) {
    const QString text = toQString(e.text);
    QWidget* widget = nullptr;
    switch (e.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(e.flags & ControlFlag::DefaultButton);
        connect(button, &QPushButton::clicked, this,
                [this, id = e.id] { dispatch(Notify::Clicked, id, 0); });
        widget = button;
        break;
    }
    case ControlKind::CheckBox: {
        QAbstractButton* box = nullptr;
        if (e.flags & ControlFlag::PushLike) {
            auto* button = new QPushButton(text, this);
            button->setCheckable(true);
            // Push buttons in a dialog are auto-default unless told otherwise, and Enter would
            // then toggle this one while it has the focus.
            button->setAutoDefault(false);
            box = button;
        } else {
            box = new QCheckBox(text, this);
        }
        // clicked is raised by the user's action, not by setChecked or setCheckState, so setting
        // the state from code dispatches nothing.
        connect(box, &QAbstractButton::clicked, this,
                [this, id = e.id] { dispatch(Notify::Clicked, id, 0); });
        widget = box;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setMaxLength(INT_MAX); // the settings file holds texts of any length
        edit->setReadOnly(e.flags & ControlFlag::ReadOnly);
        widget = edit;
        break;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(text, this);
        // Keeps a text that looks like markup from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((e.flags & ControlFlag::Centered ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        if (e.flags & ControlFlag::Sunken)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (e.flags & ControlFlag::Border)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget = label;
        break;
    }
    case ControlKind::GroupBox:
        widget = new QGroupBox(text, this);
        break;
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        // Here the entry's text is the name of the icon to load, not a text to show.
        label->setPixmap(QIcon(text).pixmap(32, 32));
        widget = label;
        break;
    }
    case ControlKind::ComboBox: {
        auto* box = new QComboBox(this);
        box->setEditable(true);
        // Text typed by the user is not added to the list on Enter, and with the completer removed
        // it is not completed to an entry either.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
        // Read by comboIndexFor, so it has to be set before the template's items are inserted
        // below, and it holds for later addComboItem calls too.
        box->setProperty("sorted", bool(e.flags & ControlFlag::SortedList));
        widget = box;
        break;
    }
    case ControlKind::Component: {
        Component* component = ComponentRegistry::create(e.classId, this);
        if (!component) return nullptr;
        // The component gets a copy of its handlers now; later changes to the event table would
        // not reach it.
        component->setEventHandlers(*this, eventHandlers(e.id));
        widget = component;
        break;
    }
    }
    QRect geometry = toPixels(e.rect);
    if (e.kind == ControlKind::ComboBox) // the template height includes the drop-down list
        geometry.setHeight(widget->sizeHint().height());
    if (e.kind == ControlKind::Icon) geometry.setSize(QSize(32, 32));
    widget->setGeometry(geometry);
    if (e.kind == ControlKind::GroupBox)
        widget->lower(); // a frame behind the controls it surrounds
    // The kinds left out keep the focus policy they were created with, a component its own.
    const bool takesFocus = e.kind != ControlKind::StaticText && e.kind != ControlKind::GroupBox &&
                            e.kind != ControlKind::Icon && e.kind != ControlKind::Component;
    // A control that is no tab stop can still be focused with the mouse, but not with Tab.
    if (takesFocus)
        widget->setFocusPolicy(e.flags & ControlFlag::TabStop ? Qt::StrongFocus : Qt::ClickFocus);
    widget->setHidden(e.flags & ControlFlag::Hidden);
    // Each insertion restores the empty selection, so a filled box starts with no entry chosen.
    if (auto* box = qobject_cast<QComboBox*>(widget))
        for (const std::string& item : e.items)
            insertComboItem(*box, item);
    return widget;
}

// A second call builds nothing but runs OnInitDialog again. An error in OnInitDialog is reported
// and the result is still true, since false stands for a failed build alone. An override returns
// false to keep a focus it has set itself.
bool Dialog::create() {
    if (!m_built && !build()) return false;
    runHandler([this] {
        if (OnInitDialog()) focusFirstTabStop();
    });
    return true;
}

// The result of exec() is the code that endDialog passes to done().
int Dialog::runModal() {
    if (!create()) return BuildFailed;
    return exec();
}

void Dialog::endDialog(int code) {
    done(code);
}

// Members exchanged before the failing control keep their new values. A later successful run does
// not reset m_failedControl, so it means something only right after a false result. Exceptions
// other than Failed pass through.
bool Dialog::updateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const DataExchange::Failed& failed) {
        m_failedControl = failed.controlId;
        return false;
    }
    return true;
}

std::vector<DataExchange::Refusal> Dialog::updateDataCollecting() {
    // No catch for Failed is needed, because a collecting run notes a refusal and goes on. The
    // refusals are copied out before dx goes away.
    DataExchange dx(*this, true, DataExchange::OnFailure::Collect);
    DoDataExchange(dx);
    return dx.refusals();
}

// An override that leaves out this base step must fill the controls itself.
bool Dialog::OnInitDialog() {
    updateData(false);
    return true;
}

// When validation fails the dialog stays open, with the focus on the refused control.
void Dialog::OnOK() {
    if (updateData(true)) endDialog(Ok);
}

void Dialog::OnCancel() {
    endDialog(Cancel);
}

void Dialog::DoDataExchange(DataExchange&) {}

// The empty table is static because the caller receives a reference, which must stay valid after
// the return.
const MessageTable& Dialog::messageTable() const {
    static const MessageTable none;
    return none;
}

const EventTable& Dialog::eventTable() const {
    static const EventTable none;
    return none;
}

// Rethrows to sort by type: an Error shows its own text unless that is empty, and everything else
// gets the generic text.
void Dialog::reportError(std::exception_ptr escaped) {
    try {
        std::rethrow_exception(escaped);
    } catch (const Error& error) {
        const std::string text = error.what();
        showMessage(text.empty() ? kInternalError : text, MessageIcon::Stop, this);
    } catch (...) {
        showMessage(kInternalError, MessageIcon::Stop, this);
    }
}

// The first matching table entry handles the event and replaces the built-in effect, even for Ok
// and Cancel. A SysCommand entry matches whatever its id, so its handler receives Minimize or
// Close as well and must pass on what it does not handle to defaultSysCommand. Without an entry, a
// click on id 1 runs OnOK, and a click on an id other than Ok or Cancel does nothing.
void Dialog::dispatch(Notify code, int id, int param) {
    runHandler([&] {
        for (const MessageEntry& entry : messageTable())
            if (entry.code == code && (code == Notify::SysCommand || entry.id == id))
                return entry.handler(*this, param);
        if (code == Notify::SysCommand)
            defaultSysCommand(param);
        else if (id == Ok)
            OnOK();
        else if (id == Cancel)
            OnCancel();
    });
}

// The component's handlers by event id: a serial port raises an event for every character it
// receives. The first entry for an event wins.
std::vector<Handler> Dialog::eventHandlers(int controlId) const {
    // Indexed by event id, with empty handlers in the gaps: events 1 and 3 give four slots, of
    // which 0 and 2 are empty.
    std::vector<Handler> handlers;
    for (const EventEntry& entry : eventTable()) {
        // A negative id must be dropped before the cast, which would turn it into a huge size for
        // resize().
        if (entry.controlId != controlId || entry.eventId < 0) continue;
        const auto id = std::size_t(entry.eventId);
        if (id >= handlers.size()) handlers.resize(id + 1);
        if (!handlers[id]) handlers[id] = entry.handler;
    }
    return handlers;
}

// Qt calls this for Esc and for the close button. Going through OnCancel gives the end code Cancel
// (2) instead of QDialog's own 0, and an override of OnCancel that does not end the dialog keeps
// it open.
void Dialog::reject() {
    runHandler([this] { OnCancel(); });
}

void Dialog::defaultSysCommand(int commandId) {
    // The low four bits are ignored: 0xF063 & 0xFFF0 is 0xF060, which closes. An appended menu
    // item should therefore differ from the window commands in the higher bits. Unknown commands
    // do nothing.
    switch (commandId & 0xFFF0) {
    case WindowCommand::Minimize:
        showMinimized();
        break;
    case WindowCommand::Maximize:
        showMaximized();
        break;
    case WindowCommand::Restore:
        showNormal();
        break;
    case WindowCommand::Close:
        reject();
        break;
    default:
        break;
    }
}

// The menu is made on first use, and its existence is what lets showWindowMenu open at all. It is
// never shown itself and only holds the appended actions.
void Dialog::appendWindowMenuSeparator() {
    if (!m_windowMenu) m_windowMenu = new QMenu(this);
    m_windowMenu->addSeparator();
}

void Dialog::appendWindowMenuItem(const std::string& text, int commandId) {
    if (!m_windowMenu) m_windowMenu = new QMenu(this);
    QAction* action = m_windowMenu->addAction(toQString(text));
    connect(action, &QAction::triggered, this, [this, commandId] { sendSysCommand(commandId); });
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
    showWindowMenu(event->globalPos());
}

void Dialog::showWindowMenu(const QPoint& globalPos) {
    if (!m_windowMenu) return;
    // Built anew for each showing, so the enabled states match the window as it is now.
    QMenu menu(this);
    const auto add = [&](const char* text, int command, bool enabled) {
        QAction* action = menu.addAction(tr(text));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { sendSysCommand(command); });
    };
    const bool resizable = m_template.resizable;
    // A maximized resizable window offers Restore and Minimize but not Maximize; a window of fixed
    // size offers only Close of the four.
    add("&Restore", WindowCommand::Restore, resizable && (isMaximized() || isMinimized()));
    add("Mi&nimize", WindowCommand::Minimize, resizable && !isMinimized());
    add("Ma&ximize", WindowCommand::Maximize, resizable && !isMaximized());
    menu.addSeparator();
    add("&Close", WindowCommand::Close, true);
    // addActions does not take ownership: the actions belong to m_windowMenu and outlive this
    // local menu.
    menu.addActions(m_windowMenu->actions());
    menu.exec(globalPos);
}

// Disabled controls are passed over; if no tab stop is enabled, the focus stays where it was.
void Dialog::focusFirstTabStop() {
    for (QWidget* widget : m_tabStops)
        if (widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
}

// Never returns null for an unknown id but throws, so callers use the result unchecked.
QWidget* Dialog::control(int id) const {
    const auto it = m_controls.find(id);
    if (it == m_controls.end())
        throw Error("The window has no control " + std::to_string(id) + ".");
    return it->second;
}

std::string Dialog::controlText(int id) const {
    // A paced control's widget may still show an older text, so the stored one is asked first; a
    // null result means the control is not paced.
    if (const std::string* paced = m_pacedTexts.text(id)) return *paced;
    return widgetText(control(id));
}

void Dialog::setControlText(int id, const std::string& text) {
    // set() returns false for a control that is not paced, whose text is then written at once.
    if (!m_pacedTexts.set(id, text)) setWidgetText(control(id), text);
}

// Starts each pacing from the text the widget has now. The controls must exist, so this belongs in
// OnInitDialog or later.
void Dialog::paceTexts(std::initializer_list<int> ids) {
    for (int id : ids) {
        QWidget* w = control(id);
        m_pacedTexts.add(id, w, widgetText(w));
    }
}

// The maker is kept and called later, so whatever it captures must live as long as the text can be
// read or shown.
void Dialog::setControlTextMaker(int id, PacedTexts::Make make) {
    m_pacedTexts.setMaker(id, std::move(make));
}

void Dialog::controlTextChanged(int id) {
    m_pacedTexts.changed(id);
}

void Dialog::setControlToolTip(int id, const QString& text) {
    // Escaped inside a tag, so that Qt reads it as rich text and shows the escapes as the
    // characters they stand for; kept to its own lines, as plain text would be, rather than
    // wrapped to the narrow width Qt gives rich tool tips.
    const QString tip = text.isEmpty() ? text
                                       : QStringLiteral("<p style='white-space:pre'>") +
                                             text.toHtmlEscaped() + QStringLiteral("</p>");
    QWidget* w = control(id);
    w->setToolTip(tip);
    w->setAccessibleDescription(text); // read out as it is, not as the markup around it
}

// Undoes the markup that setControlToolTip adds: a tip "a<b" is stored as "a&lt;b" inside a tag
// and comes back as "a<b".
QString Dialog::controlToolTip(int id) const {
    QTextDocument document;
    document.setHtml(control(id)->toolTip());
    return document.toPlainText();
}

int Dialog::checkState(int id) const {
    QWidget* w = control(id);
    // The check box is tested before the general button, which knows only two states and would
    // lose the indeterminate one.
    if (auto* box = qobject_cast<QCheckBox*>(w))
        return box->checkState() == Qt::Checked            ? 1
               : box->checkState() == Qt::PartiallyChecked ? 2
                                                           : 0;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isChecked() ? 1 : 0;
    return 0;
}

void Dialog::setCheckState(int id, int state) {
    QWidget* w = control(id);
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // The third state is allowed only once it is needed, and stays allowed afterwards, so the
        // user's clicks can reach it again.
        if (state == 2) box->setTristate(true);
        box->setCheckState(state == 1   ? Qt::Checked
                           : state == 2 ? Qt::PartiallyChecked
                                        : Qt::Unchecked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // A push-like button has no third state: 2 releases it, as 0 does.
        button->setChecked(state == 1);
    }
}

// Turns a wrong control kind into an Error, where a failed cast would leave the callers with a
// null pointer.
static QComboBox* comboBox(QWidget* w) {
    auto* box = qobject_cast<QComboBox*>(w);
    if (!box) throw Error("The control is not a combo box.");
    return box;
}

int Dialog::comboSelection(int id) const {
    return comboBox(control(id))->currentIndex();
}

void Dialog::setComboSelection(int id, int position) {
    QComboBox* box = comboBox(control(id));
    // A position outside the list clears the selection: with three entries, 3 becomes -1.
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

void Dialog::addComboItem(int id, const std::string& item) {
    insertComboItem(*comboBox(control(id)), item);
}

// Searches in list order: in "1200", "9600", "96000" the text "96" selects "9600". An empty text
// matches the first entry.
bool Dialog::selectComboPrefix(int id, const std::string& text) {
    QComboBox* box = comboBox(control(id));
    const QString prefix = toQString(text);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            // The edit field ends up with the whole entry, even if this entry was already current
            // and had been typed over.
            box->setEditText(box->itemText(i));
            return true;
        }
    return false;
}

void Dialog::focusControl(int id) {
    QWidget* w = control(id);
    // Asks for the control's own hidden state, not isVisible(), which is false for every control
    // until the dialog is shown.
    if (w->isHidden()) return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit())
        box->lineEdit()->selectAll();
}

// Reads the widgets' Qt strings directly, since controlText would already have turned such a
// character into '?'. A field holding "20 Δ" gives position 3 and U+0394. Hidden means hidden by
// the template, whatever the widget's present state, and each edit or combo box needs an id.
std::optional<Dialog::UnmappableText> Dialog::findUnmappableText() const {
    for (const ControlEntry& entry : m_template.controls) {
        if (entry.flags & ControlFlag::Hidden) continue;
        QString text;
        if (entry.kind == ControlKind::Edit)
            text = qobject_cast<QLineEdit*>(control(entry.id))->text();
        else if (entry.kind == ControlKind::ComboBox)
            text = qobject_cast<QComboBox*>(control(entry.id))->currentText();
        if (const auto unmappable = win1252::firstUnmappable(text))
            return UnmappableText{entry.id, *unmappable};
    }
    return std::nullopt;
}

// Null when the control is not a component; an unknown id throws instead.
Component* Dialog::component(int id) const {
    return qobject_cast<Component*>(control(id));
}
