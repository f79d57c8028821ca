// The stand-in for the host's closed kernel library; its classes are declared in host/.
