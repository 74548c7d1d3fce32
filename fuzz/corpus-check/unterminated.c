const char Track0[]={0x3C,0x3C};
const int TrackLength0[]={2,3};
/* never closed