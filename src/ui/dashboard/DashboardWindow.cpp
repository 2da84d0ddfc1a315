#include "ui/dashboard/DashboardWindow.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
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

}  // namespace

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

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailColumn);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, dashboardDefaultSize.width() - sidebarIdealWidth});
    setCentralWidget(m_splitter);

    connect(m_navigator, &DashboardNavigator::selectionChanged, this, &DashboardWindow::showSection);
    connect(&store, &MonitorStore::isSetupSheetPresentedChanged, this, &DashboardWindow::storeAskedForSetupSheet);
    showSection();
}

DashboardWindow::~DashboardWindow() = default;

void DashboardWindow::setPageFactory(DashboardSection::Kind kind, DashboardPageFactory factory)
{
    m_pages[kind] = std::move(factory);
    m_detailRoute.clear();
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

void DashboardWindow::showSection()
{
    const DashboardSection section = m_navigator->section();
    setWindowTitle(QString::fromStdString(section.title()));
    const std::string route = section.rawValue();
    if (m_detail && route == m_detailRoute) {
        return;
    }
    m_detailRoute = route;
    QWidget* page = nullptr;
    if (const auto it = m_pages.find(section.kind()); it != m_pages.end() && it->second) {
        page = it->second(section, DashboardPageContext{m_store, *m_navigator, m_environment}, m_detailColumn);
    }
    if (page == nullptr) {
        page = makeEmptyPage(m_store, section, m_detailColumn);
    }
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("dashboardDetail") : page->objectName());
    auto* layout = m_detailColumn->layout();
    QWidget* previous = m_detail;
    QPixmap outgoing;
    QRect outgoingArea;
    if (previous != nullptr && isVisible()) {
        // A change in the middle of a fade starts from the page as it now stands.
        endPageFade();
        outgoing = previous->grab();
        outgoingArea = previous->geometry();
    }
    if (previous != nullptr) {
        // The layout hands back the old item; it is ours to delete.
        delete layout->replaceWidget(previous, page);
        previous->hide();
        previous->deleteLater();
    } else {
        layout->addWidget(page);
    }
    m_detail = page;
    if (!outgoing.isNull()) {
        // The new page takes its place at once, so that it is there, whole,
        // beneath the old one's picture from the first frame.
        layout->activate();
        page->show();
        crossFade(outgoing, outgoingArea);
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
