// Nothing of its own: the precompiled-header targets are built from this file,
// and every other target reuses the header they make.
