// The readers' exported entry points.
