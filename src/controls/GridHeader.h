#pragma once

#include <QHeaderView>

namespace controls {

// The grid's column and row headers. Qt measures every section as if it
// were highlighted, in bold, which loads a second font file at start; the
// sections are measured here in the font they are painted in.
class GridHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

    // A row header of fixed breadth and row height measures none of its rows: Qt measures two hundred
    // of them for a breadth that is fixed anyway, and again each time more rows are read.
    QSize sizeHint() const override;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace controls
