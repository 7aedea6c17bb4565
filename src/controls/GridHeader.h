#pragma once

#include <QHeaderView>

namespace controls {

// The grid's column and row headers. Qt measures every section as if it
// were highlighted, in bold, which loads a second font file at start; the
// sections are measured here in the font they are painted in.
class GridHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace controls
