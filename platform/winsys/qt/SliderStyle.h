// SPDX-License-Identifier: GPL-3.0-or-later
// The style a trackbar's slider paints with: the application's, but with the groove drawn
// in a call of its own. Qt's Fusion (up to 6.4 at least) keeps the colour it outlines the
// groove's blue part with for the ticks it draws in the same call, whenever that part is
// not in its pixmap cache yet; so the first slider painted after the cache was empty (the
// lowest one at start) showed its ticks in the focus colour, as if it had the focus. The
// groove alone in one call and the ticks and the handle in the next leave the ticks in
// the style's own colour for the state the slider is in, focused or not.
#pragma once

class QStyle;

namespace slider_style {

// The style for a new slider, made once from the application's style; nullptr where that
// style cannot be made again by name (the slider keeps the application's style then).
QStyle* ForSlider();

}  // namespace slider_style
