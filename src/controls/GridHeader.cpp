/*
 * Sizes the grid's header sections. A vertical header with fixed width and fixed rows reports its
 * size without measuring rows. Otherwise each section takes the model's size hint, or is measured
 * from its own text in its own font.
 */
#include "controls/GridHeader.h"

#include <QStyleOptionHeader>

namespace controls {

QSize GridHeader::sizeHint() const {
    // An empty header counts as fixed, since there is no first section to ask; only section 0's
    // resize mode is checked.
    const bool fixedRows = count() == 0 || sectionResizeMode(0) == QHeaderView::Fixed;
    if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth() && fixedRows)
        return {minimumWidth(), defaultSectionSize()};
    return QHeaderView::sizeHint();
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
    if (const QVariant size = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole); size.isValid())
        return size.toSize();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
    opt.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    // Room for an arrow is kept in every section whenever indicators are shown, so a section does
    // not widen when sorting moves to it.
    if (isSortIndicatorShown())
        opt.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
}

} // namespace controls
