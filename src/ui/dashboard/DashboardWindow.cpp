#include "ui/dashboard/DashboardWindow.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <time.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QDialog>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardCommands.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"

namespace tallyglass {

namespace {

// The setup assistant's sheet. It ends only through the assistant's own
// buttons, which complete onboarding and so clear the store's flag: Escape and
// the window manager's close button leave it up. Closing by the program itself
// (the flag cleared, the application quitting) goes through.
class SetupSheet final : public QDialog {
public:
    SetupSheet(MonitorStore& store, QWidget* parent) : QDialog(parent), m_store(store) {}

    void reject() override
    {
        if (!m_store.isSetupSheetPresented()) {
            QDialog::reject();
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (event->spontaneous() && m_store.isSetupSheetPresented()) {
            event->ignore();
            return;
        }
        event->accept();
    }

private:
    MonitorStore& m_store;
};

// The picture of `widget` the window last drew, copied from the window's own
// buffer: what shows, without drawing every widget of the page once more. A
// window that draws otherwise than into an image has the widget drawn anew.
QPixmap lastDrawnPicture(QWidget& widget)
{
    QBackingStore* buffer = widget.window()->backingStore();
    const auto* image = buffer != nullptr ? dynamic_cast<const QImage*>(buffer->paintDevice()) : nullptr;
    if (image == nullptr || image->isNull()) {
        return widget.grab();
    }
    const qreal ratio = image->devicePixelRatio();
    const QRectF area(widget.mapTo(widget.window(), QPoint()), widget.size());
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
    if (!image->rect().contains(pixels)) {
        return widget.grab();
    }
    QImage picture = image->copy(pixels);
    picture.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(picture));
}

// A still picture of the page that was shown, laid over the new one while it fades.
class FadingPicture final : public QWidget {
public:
    FadingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("outgoingPage"));
        // The new page underneath already takes the pointer and the keys.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};

constexpr int pageFadeMilliseconds = 250;

std::int64_t threadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
// Building ahead waits this long after the window shows or a page changes,
// so that the page asked for is drawn first, then builds one page at a time
// with this much room between them for the input that comes.
constexpr int buildAheadFirstDelay = 400;
constexpr int buildAheadSpacing = 60;

// The data tab opens at its Privacy & Data section each time it is shown, so
// it is built anew each time rather than kept.
bool keepsPage(const DashboardSection& section)
{
    return section != DashboardSection::settings(SettingsTab::data);
}

constexpr const char* touchedProperty = "tallyglassTouchedPage";

// An input that may change what a page holds of its own, as against looking
// at it: a click, or a key other than the ones that move between stops.
bool worksInPage(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Shift && key != Qt::Key_Control &&
               key != Qt::Key_Alt && key != Qt::Key_Meta;
    }
    default:
        return false;
    }
}

// Back at the top, as a page just built opens.
void scrollToStart(QWidget* page)
{
    QList<QAbstractScrollArea*> areas = page->findChildren<QAbstractScrollArea*>();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(page)) {
        areas.prepend(area);
    }
    for (QAbstractScrollArea* area : areas) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
    }
}

}  // namespace

// With TALLYGLASS_TRACE_PAGE_SWITCH set, each change of page prints to the
// error output how long it took until the new page was first drawn and the
// main thread's CPU time up to then: what a person waits for after a click.
class DashboardWindow::SwitchTrace final : public QObject {
public:
    explicit SwitchTrace(QWidget* window) : QObject(window), m_window(window) {}

    void started(const std::string& route)
    {
        m_route = route;
        m_clock.start();
        m_cpu = threadCpuNanoseconds();
        if (!m_waiting) {
            m_waiting = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_waiting || event->type() != QEvent::UpdateRequest ||
            (watched != m_window && watched != m_window->windowHandle())) {
            return QObject::eventFilter(watched, event);
        }
        // Drawn here so that the time taken includes the drawing.
        m_waiting = false;
        QCoreApplication::instance()->removeEventFilter(this);
        watched->event(event);
        std::fprintf(stderr, "tallyglass: page %s drawn in %.1f ms, main thread CPU %.1f ms\n", m_route.c_str(),
                     static_cast<double>(m_clock.nsecsElapsed()) / 1e6,
                     static_cast<double>(threadCpuNanoseconds() - m_cpu) / 1e6);
        return true;
    }

private:
    QWidget* m_window;
    std::string m_route;
    QElapsedTimer m_clock;
    std::int64_t m_cpu = 0;
    bool m_waiting = false;
};

DashboardWindow::DashboardWindow(MonitorStore& store, DashboardEnvironment& environment, QSettings* storage,
                                 QWidget* parent)
    : QMainWindow(parent), m_store(store), m_environment(environment),
      m_navigator(new DashboardNavigator(store, storage, this))
{
    setObjectName(QStringLiteral("dashboard"));
    resize(dashboardDefaultSize);
    setMinimumSize(dashboardMinimumSize);

    m_commands = new DashboardCommands(
        store, environment,
        {[this] { openDashboard(); },
         [this]() -> DashboardNavigator* { return isVisible() && isActiveWindow() ? m_navigator : nullptr; }},
        this);
    menuBar()->addMenu(m_commands->applicationMenu());
    menuBar()->addMenu(m_commands->monitorMenu());

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("dashboardSplit"));
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new DashboardSidebar(store, *m_navigator, environment, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);

    m_detailColumn = new QWidget(m_splitter);
    m_detailColumn->setObjectName(QStringLiteral("dashboardDetailColumn"));
    auto* detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_toolbar =
        new DashboardToolbar(store, environment,
                             {[this] { QCoro::connect(m_store.refresh(), this, [] {}); },
                              // The window's own button moves it directly, not through the store's request.
                              [this] { m_navigator->setSelectedSectionRawValue(QStringLiteral("settings:general")); },
                              [this] {
                                  m_store.setRequestedDashboardSectionRawValue(std::string{"settings:about"});
                                  openDashboard();
                              }},
                             m_detailColumn);
    detailLayout->addWidget(m_toolbar);
    m_stack = new QStackedWidget(m_detailColumn);
    m_stack->setObjectName(QStringLiteral("dashboardPages"));
    detailLayout->addWidget(m_stack, 1);

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailColumn);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, dashboardDefaultSize.width() - sidebarIdealWidth});
    setCentralWidget(m_splitter);

    if (qEnvironmentVariableIsSet("TALLYGLASS_TRACE_PAGE_SWITCH")) {
        m_trace = new SwitchTrace(this);
    }
    // Inputs into the detail column tell which pages a person worked in.
    QCoreApplication::instance()->installEventFilter(this);
    m_buildAhead.setSingleShot(true);
    connect(&m_buildAhead, &QTimer::timeout, this, &DashboardWindow::buildNextAhead);
    connect(m_navigator, &DashboardNavigator::selectionChanged, this, &DashboardWindow::showSection);
    // A provider switched on, or the OpenRouter pages, gives the sidebar rows to build.
    connect(&store, &MonitorStore::stateChanged, this, [this] { scheduleBuildAhead(buildAheadFirstDelay); });
    connect(&store, &MonitorStore::isSetupSheetPresentedChanged, this, &DashboardWindow::storeAskedForSetupSheet);
    showSection();
}

DashboardWindow::~DashboardWindow() = default;

void DashboardWindow::setPageFactory(DashboardSection::Kind kind, DashboardPageFactory factory)
{
    m_pages[kind] = std::move(factory);
    dropPages(kind);
    showSection();
}

void DashboardWindow::setSetupSheetFactory(SetupSheetFactory factory)
{
    m_setupSheetFactory = std::move(factory);
}

void DashboardWindow::openDashboard()
{
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    m_environment.activateApplication();
}

QWidget* DashboardWindow::builtPage(const std::string& route) const
{
    const auto it = m_built.find(route);
    return it != m_built.end() ? it->second.data() : nullptr;
}

int DashboardWindow::builtPageCount() const
{
    return static_cast<int>(std::count_if(m_built.begin(), m_built.end(), [](const auto& entry) {
        return entry.second != nullptr;
    }));
}

QWidget* DashboardWindow::buildPage(const DashboardSection& section)
{
    QWidget* page = nullptr;
    if (const auto it = m_pages.find(section.kind()); it != m_pages.end() && it->second) {
        page = it->second(section, DashboardPageContext{m_store, *m_navigator, m_environment}, m_stack);
    }
    if (page == nullptr) {
        page = makeEmptyPage(m_store, section, m_stack);
    }
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("dashboardDetail") : page->objectName());
    // Out of sight until shown: it follows the store only when it comes back.
    setPageParked(page, true);
    m_stack->addWidget(page);
    m_built[section.rawValue()] = page;
    return page;
}

void DashboardWindow::dropPages(DashboardSection::Kind kind)
{
    for (auto it = m_built.begin(); it != m_built.end();) {
        const auto section = DashboardSection::fromRawValue(it->first);
        if (it->second == nullptr || (section && section->kind() == kind)) {
            if (QWidget* page = it->second) {
                if (page == m_detail) {
                    m_detail = nullptr;
                    m_detailRoute.clear();
                }
                m_stack->removeWidget(page);
                page->hide();
                page->deleteLater();
            }
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
}

void DashboardWindow::showSection()
{
    const DashboardSection section = m_navigator->section();
    setWindowTitle(QString::fromStdString(section.title()));
    const std::string route = section.rawValue();
    if (m_detail && route == m_detailRoute) {
        return;
    }
    m_detailRoute = route;
    if (m_trace != nullptr && isVisible()) {
        m_trace->started(route);
    }
    QWidget* page = builtPage(route);
    const bool cameBack = page != nullptr;
    if (page == nullptr) {
        page = buildPage(section);
    }
    QWidget* previous = m_detail;
    QPixmap outgoing;
    QRect outgoingArea;
    if (previous != nullptr && isVisible()) {
        // A change in the middle of a fade starts from the page as it now
        // stands, which the window has not drawn yet.
        const bool fading = m_pageFade != nullptr && m_pageFade->state() == QAbstractAnimation::Running;
        endPageFade();
        outgoing = fading ? previous->grab() : lastDrawnPicture(*previous);
        outgoingArea = QRect(previous->mapTo(m_detailColumn, QPoint()), previous->size());
    }
    if (cameBack) {
        scrollToStart(page);
    }
    if (previous != nullptr) {
        setPageParked(previous, true);
        // The keys leave a page that goes as they did when it was deleted:
        // to the next stop in sight, not into the page that comes.
        if (previous->isAncestorOf(QApplication::focusWidget())) {
            previous->hide();
        }
    }
    // Brought up to date before it is first drawn again.
    setPageParked(page, false);
    m_stack->setCurrentWidget(page);
    m_detail = page;
    if (previous != nullptr) {
        const auto left = std::find_if(m_built.begin(), m_built.end(),
                                       [previous](const auto& entry) { return entry.second == previous; });
        // A page a person worked in (an open row, a typed text) would come
        // back with it: it goes, and a new one is built ahead. A choice that
        // lasts, such as a list's order, its factory hands the new one.
        if (left != m_built.end() &&
            (previous->property(touchedProperty).toBool() ||
             !keepsPage(DashboardSection::fromRawValue(left->first).value_or(DashboardSection::overview())))) {
            m_built.erase(left);
            m_stack->removeWidget(previous);
            previous->hide();
            previous->deleteLater();
        }
    }
    if (!outgoing.isNull()) {
        // The new page takes its place at once, so that it is there, whole,
        // beneath the old one's picture from the first frame.
        m_detailColumn->layout()->activate();
        crossFade(outgoing, outgoingArea);
    }
    scheduleBuildAhead(buildAheadFirstDelay);
}

std::vector<DashboardSection> DashboardWindow::sidebarSections() const
{
    SidebarInputs inputs;
    inputs.activeProviders = m_store.activeProviders();
    inputs.openRouterEnabled = m_store.state().configuration.openRouterEnabled();
    std::vector<DashboardSection> sections;
    for (const SidebarGroup& group : sidebarGroups(inputs)) {
        for (const SidebarRow& row : group.rows) {
            if (row.section && row.enabled) {
                sections.push_back(*row.section);
            }
        }
    }
    return sections;
}

void DashboardWindow::scheduleBuildAhead(int delayMilliseconds)
{
    // Only for a window a person has open: the tray alone builds nothing.
    if (isVisible()) {
        m_buildAhead.start(delayMilliseconds);
    }
}

void DashboardWindow::buildNextAhead()
{
    if (!isVisible()) {
        return;
    }
    const std::vector<DashboardSection> sections = sidebarSections();
    for (const DashboardSection& section : sections) {
        if (builtPage(section.rawValue()) == nullptr) {
            QWidget* page = buildPage(section);
            // Polished now, in this slice, rather than on its first showing.
            page->ensurePolished();
            scheduleBuildAhead(buildAheadSpacing);
            return;
        }
    }
    // Then a kept page that a change left behind is brought up to date, so
    // that showing it after a refresh does not redraw it first: the sidebar's
    // in its order, then any other.
    std::vector<QWidget*> kept;
    for (const DashboardSection& section : sections) {
        kept.push_back(builtPage(section.rawValue()));
    }
    for (const auto& entry : m_built) {
        kept.push_back(entry.second);
    }
    for (QWidget* page : kept) {
        if (page != nullptr && page != m_detail && holdsRedraw(page)) {
            redrawWhileParked(page);
            page->ensurePolished();
            scheduleBuildAhead(buildAheadSpacing);
            return;
        }
    }
}

void DashboardWindow::crossFade(const QPixmap& outgoing, const QRect& area)
{
    auto* picture = new FadingPicture(outgoing, m_detailColumn);
    picture->setGeometry(area);
    picture->show();
    picture->raise();
    auto* fade = new QVariantAnimation(picture);
    fade->setDuration(pageFadeMilliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, picture,
            [picture](const QVariant& opacity) { picture->setOpacity(opacity.toReal()); });
    connect(fade, &QVariantAnimation::finished, picture, [picture] {
        picture->hide();
        picture->deleteLater();
    });
    m_pageFade = fade;
    fade->start();
}

void DashboardWindow::endPageFade()
{
    if (QVariantAnimation* fade = m_pageFade; fade != nullptr) {
        // Its end removes the picture.
        fade->setCurrentTime(fade->duration());
    }
}

void DashboardWindow::presentSetupSheetWhenExposed()
{
    QWindow* handle = windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        presentSetupSheet();
        return;
    }
    // Shown before the window manager has mapped the window, the sheet can end
    // up beneath it, and the window it blocks is the one that gets the focus.
    if (!m_setupSheetAwaitsExposure) {
        handle->installEventFilter(this);
        m_setupSheetAwaitsExposure = true;
    }
}

bool DashboardWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (worksInPage(event) && m_detail && watched->isWidgetType() &&
        m_detailColumn->isAncestorOf(static_cast<QWidget*>(watched))) {
        m_detail->setProperty(touchedProperty, true);
    }
    if (event->type() == parkedPageHeldRedrawEvent() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->parentWidget() == m_stack) {
        // A kept page fell behind the store: brought up to date once idle.
        scheduleBuildAhead(buildAheadFirstDelay);
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        m_setupSheetAwaitsExposure) {
        watched->removeEventFilter(this);
        m_setupSheetAwaitsExposure = false;
        if (m_store.isSetupSheetPresented() && isVisible()) {
            raise();
            activateWindow();
            presentSetupSheet();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void DashboardWindow::centreSetupSheet()
{
    if (!m_setupSheet) {
        return;
    }
    QRect placed = m_setupSheet->frameGeometry();
    placed.moveCenter(frameGeometry().center());
    m_setupSheet->move(placed.topLeft());
}

void DashboardWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    centreSetupSheet();
}

void DashboardWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    centreSetupSheet();
}

void DashboardWindow::presentSetupSheet()
{
    if (m_setupSheet) {
        m_setupSheet->raise();
        m_setupSheet->activateWindow();
        return;
    }
    auto* sheet = new SetupSheet(m_store, this);
    sheet->setObjectName(QStringLiteral("setupSheet"));
    sheet->setWindowTitle(QStringLiteral("Setup Assistant"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The assistant sets its own size and margins; the sheet fits it.
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The assistant comes from the shell, which builds it with its own parts;
    // a window it has not wired shows the sheet empty.
    if (QWidget* content = m_setupSheetFactory ? m_setupSheetFactory(m_store, sheet) : nullptr) {
        layout->addWidget(content);
    }
    m_setupSheet = sheet;
    sheet->adjustSize();
    centreSetupSheet();
    sheet->open();
    // Again, now that the sheet may know its frame; then it takes the focus.
    centreSetupSheet();
    sheet->raise();
    sheet->activateWindow();
}

void DashboardWindow::storeAskedForSetupSheet()
{
    if (!m_store.isSetupSheetPresented()) {
        if (m_setupSheet) {
            m_setupSheet->close();
        }
    } else if (isVisible()) {
        // A hidden window presents it when it is next shown.
        presentSetupSheetWhenExposed();
    }
}

void DashboardWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    scheduleBuildAhead(buildAheadFirstDelay);
    QCoro::connect(m_store.start(), this, [] {});
    if (m_navigator->contentShown()) {
        m_store.setSetupSheetPresented(true);
    }
    if (m_store.isSetupSheetPresented()) {
        presentSetupSheetWhenExposed();
    }
    m_commands->update();
}

void DashboardWindow::closeEvent(QCloseEvent* event)
{
    // The window outlives its closing: the tray opens it again.
    event->ignore();
    hide();
}

void DashboardWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        m_navigator->contentHidden();
        m_commands->update();
    }
}

void DashboardWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        m_commands->update();
    }
}

}  // namespace tallyglass
