// The writers' exported entry points.
