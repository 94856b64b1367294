/*
 * A base page that keeps one line chart fed and redrawn. Worker and chart messages arrive as
 * WindowMessage events and go to the page's handlers. Each sample goes through ChartSamples, which
 * tells the chart to move, draw or page the X window forward. Chart redraws are gathered on a
 * short timer, and a second timer drives the mouse read-out until a second passes with no samples
 * and no mouse moves. The axis texts are painted on the page around the chart. SetChart must run
 * before any message is handled.
 */
#include "pages/shared/ChartPage.h"

#include "controls/CLineChartCtrl.h"
#include "link/LogRing.h"
#include "pages/shared/ChartPageDrawing.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "res/MonitorBitmaps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QTimerEvent>

namespace {

// The read-out timer's period; with the linger below, the read-out keeps updating for about ten
// ticks after the last activity.
constexpr int kReadoutPeriodMs = 100;
// The read-out follows the mouse and the view; with neither moving for this long (no mouse
// over the chart, no samples coming) its timer stops, so an idle page costs nothing.
constexpr uint32_t kReadoutLingerMs = 1000;
// Live samples are drawn at once but shown at most once a frame.
constexpr int kFrameMs = 16;

}

ChartPage::ChartPage(unsigned idd, int firstCurve, int unitHalfWidth)
    : ControlPage(idd, 0)
    , m_firstCurve(firstCurve)
    , m_unitHalfWidth(unitHalfWidth)
{
}

ChartAxis ChartPage::ShownYAxis() const
{
    // Reads m_chart, so it needs SetChart first; paintEvent checks this before calling it.
    return m_chart->m_yRange;
}

void ChartPage::SetChart(CLineChartCtrl* chart)
{
    m_chart = chart;
    AddControl(IDC_CHART, chart);
    // The filter sends mouse moves over the chart to eventFilter, which keeps the read-out alive.
    chart->installEventFilter(this);
    KeepReadout();
}

void ChartPage::KeepReadout()
{
    // Each call restarts the linger window. The timer is only started when idle, so frequent calls
    // do not shift its period.
    m_readoutSince = GetTickCount();
    if (!m_readoutTimer.isActive())
        m_readoutTimer.start(kReadoutPeriodMs, this);
}

bool ChartPage::eventFilter(QObject* watched, QEvent* event)
{
    // The move is only noted, never consumed: the event still reaches the base filter.
    if (watched == m_chart && event->type() == QEvent::MouseMove)
        KeepReadout();
    return ControlPage::eventFilter(watched, event);
}

QPushButton* ChartPage::AddViewButton(int id, int bitmap, const char* name, int iconSide, QSize size)
{
    // An icon-only button; the name given is set as its accessible name instead of visible text.
    QPushButton* button = NewButton(id, "");
    button->setIcon(QIcon(LoadMonitorBitmap(bitmap)));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setFixedSize(size);
    button->setAccessibleName(QString::fromUtf8(name));
    connect(button, &QPushButton::clicked, this, [this, id] { OnViewButton(id); });
    return button;
}

void ChartPage::ToggleZoomBox()
{
    m_bZoomBox = !m_bZoomBox;
    // Needs a button with IDC_ZOOM_BOX among the page's controls.
    Button(IDC_ZOOM_BOX)->setIcon(QIcon(LoadMonitorBitmap(m_bZoomBox ? IDB_ZOOM_BOX_ON : IDB_ZOOM_BOX_OFF)));
}

void ChartPage::PlotSample(int32_t value, int16_t value2, uint16_t step, int index)
{
    // Append judges the sample against the chart's current X range and returns what the chart must
    // do with it.
    const ChartSamples::Plot plot = m_samples.Append(value, value2, step, GetTickCount(), m_chart->m_xRange, index);
    switch (plot.kind) {
    case ChartSamples::Plot::Kind::MoveTo:
        m_chart->MoveTo(m_firstCurve + index, plot.x, plot.y);
        // A curve's first point only places the pen; nothing new is visible, so no refresh is
        // queued and the read-out is not kept alive.
        return;
    case ChartSamples::Plot::Kind::LineTo:
        m_chart->LineTo(m_firstCurve + index, plot.x, plot.y);
        break;
    // The X window has moved on: the chart takes the new limits and its grid is redrawn.
    case ChartSamples::Plot::Kind::PageForward:
        m_chart->m_xRange.min = plot.xMin;
        m_chart->m_xRange.max = plot.xMax;
        DrawGrid();
        // Every curve starts afresh at its newest sample.
        for (int i = 0; i < ChartSamples::kArrays; ++i) {
            const std::vector<RetValue>& samples = m_samples.Array(i);
            if (!samples.empty())
                m_chart->MoveTo(m_firstCurve + i, samples.back().time, samples.back().value);
        }
        break;
    }
    // Only queued here; the chart's Refresh runs once the frame timer fires.
    ScheduleRefresh();
    KeepReadout();
}

void ChartPage::TakeWorkerPosts()
{
    // Queued sample events are handled now, in order, through event(); queued end reports are
    // dropped without being handled.
    QCoreApplication::sendPostedEvents(this, WindowMessage::EventType(WM_NEW_SAMPLE));
    QCoreApplication::removePostedEvents(this, WindowMessage::EventType(WM_MONITOR_END));
}

void ChartPage::DrawGrid()
{
    DrawChartGrid(*m_chart);
    // Repaints the page so paintEvent draws the axis texts for the new ranges.
    update();
}

void ChartPage::ViewChanged()
{
    DrawGrid();
    // Every stored sample is drawn again over the fresh grid, so a pan or zoom keeps the curves.
    ReplotSamples(*m_chart, m_samples, m_firstCurve);
    KeepReadout();
}

void ChartPage::ReadGainsInto(const LinkTransaction& transact, std::span<const QString> queries, std::span<int> gains)
{
    // gains must have at least as many entries as queries; entry k receives the answer to query k.
    for (size_t gain = 0; gain < queries.size(); ++gain) {
        const DriveAnswer answer = LoggedExchange(transact, queries[gain], kDriveReplyBytes, { LogOrder::CommandFirst, false });
        if (!answer.value)
            continue;
        gains[gain] = GainValue(answer);
        // A serial answer is logged as the drive's own line; any other answer is logged as the
        // number taken.
        const QByteArray line = answer.Serial() ? answer.Line() : QByteArray::number(gains[gain]);
        PostLogText(line.constData(), kLogReplyLine, true);
    }
    // Copies the updated gains into the page's controls.
    UpdateData(false);
}

void ChartPage::SaveCaptured(const char* page, const QString& folder, std::span<const CapturedColumn> columns)
{
    QString path;
    QString error;
    // The save fills path and error, so the message can name the file that failed.
    if (!SaveCapturedData(page, folder, QDateTime::currentDateTime(), columns, &path, &error))
        ShowBox(QStringLiteral("Cannot save the captured data to %1: %2").arg(path, error), MB_ICONERROR);
}

void ChartPage::ScheduleRefresh()
{
    // Samples arriving while the timer runs share one Refresh; timerEvent stops the timer before
    // refreshing, which makes each start fire once.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start(kFrameMs, this);
}

bool ChartPage::event(QEvent* event)
{
    const int message = WindowMessage::MessageOf(event);
    // Any other event, messages included, goes to the base page.
    if (message != WM_NEW_SAMPLE && message != WM_MONITOR_END && message != WM_CHART_NOTIFY)
        return ControlPage::event(event);
    auto* m = static_cast<WindowMessage*>(event);
    if (!m_chart)
        return true;
    if (message == WM_NEW_SAMPLE)
        m->SetResult(OnNewSample(m->WParam(), m->LParam()));
    else if (message == WM_MONITOR_END)
        m->SetResult(OnWorkerEnd(m->Data()));
    else
        m->SetResult(OnChartNotify(m->WParam(), m->LParam(), m->Data()));
    return true;
}

void ChartPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_readoutTimer.timerId()) {
        OnReadoutTimer();
        // The read-out is updated on this tick before the linger check, so it runs at least once
        // after the last activity.
        if (TicksSince(m_readoutSince) >= kReadoutLingerMs)
            m_readoutTimer.stop();
    } else if (event->timerId() == m_refreshTimer.timerId()) {
        // Stopped first so the next ScheduleRefresh can start it again.
        m_refreshTimer.stop();
        m_chart->Refresh();
    } else {
        ControlPage::timerEvent(event);
    }
}

void ChartPage::paintEvent(QPaintEvent* event)
{
    ControlPage::paintEvent(event);
    if (!m_chart)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Painted after the base page, in the window text colour, around the chart's geometry, with
    // the page's own Y axis and unit.
    PaintChartAxes(painter, m_chart->geometry(), m_chart->m_xRange, ShownYAxis(), AxisUnit(), m_unitHalfWidth);
}
