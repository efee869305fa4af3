/*
 * Gives a table's header a style that elides long captions and puts one tooltip filter on both the
 * cells' and the header's viewport. The two work apart: the style changes only what is drawn,
 * while the filter measures the full text from the model.
 */
#include "app/ListLook.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolTip>

namespace app {

namespace {

// The header's own style, but a caption wider than its section is elided before it is drawn.
class ElidingHeaderStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_HeaderLabel) {
            if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
                // The option is const and shared with the caller, so the shortened caption goes
                // into a copy.
                QStyleOptionHeader cut(*header);
                cut.text = painter->fontMetrics().elidedText(header->text, Qt::ElideRight, header->rect.width());
                QProxyStyle::drawControl(element, &cut, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

class CutTextTips : public QObject {
public:
    CutTextTips(QTableView &view) : QObject(&view), view_(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const QPoint at = static_cast<QHelpEvent *>(event)->pos();
        QString text;
        QRect area;
        QFont font = view_.font();
        if (watched == view_.viewport()) {
            const QModelIndex index = view_.indexAt(at);
            if (!index.isValid())
                return false;
            text = index.data(Qt::DisplayRole).toString();
            area = view_.visualRect(index);
        } else {
            QHeaderView *header = view_.horizontalHeader();
            const int section = header->logicalIndexAt(at);
            if (section < 0)
                return false;
            text = view_.model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            area = QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
            font = header->font();
        }
        const QWidget *widget = static_cast<QWidget *>(watched);
        // In a 100 pixel cell a text of 92 just fits with its padding and hides any tip, while one
        // of 93 shows it. Passing the area lets Qt drop the tip once the pointer leaves that cell
        // or section.
        if (QFontMetrics(font).horizontalAdvance(text) + kTextPadding > area.width())
            QToolTip::showText(widget->mapToGlobal(at), text, const_cast<QWidget *>(widget), area);
        else
            QToolTip::hideText();
        // Handled here, so the view's own tooltip handling does not follow.
        return true;
    }

private:
    QTableView &view_;
};

} // namespace

void showCutTextsWhole(QTableView &view)
{
    QHeaderView *header = view.horizontalHeader();
    auto *style = new ElidingHeaderStyle;
    // setStyle does not take ownership, so the header is made the parent and the style goes with
    // it.
    style->setParent(header);
    header->setStyle(style);
    auto *tips = new CutTextTips(view);
    view.viewport()->installEventFilter(tips);
    header->viewport()->installEventFilter(tips);
}

} // namespace app
