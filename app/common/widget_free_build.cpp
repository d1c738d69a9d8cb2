// Widget-free code must build without QtGui: a dependency that drags it in (directly or through
// a library's public link interface) stops the build here instead of passing unnoticed.
#if defined(QT_GUI_LIB) || defined(QT_WIDGETS_LIB)
#error "vexo_core must not depend on QtGui or QtWidgets"
#endif
